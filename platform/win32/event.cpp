// The link's events: the answer event the plug-in creates, the request event
// the renderer created, and the prompt's unnamed ready event.

#include "platform/win32/win32.h"

namespace velmidi::platform {

using win32::FromNative;
using win32::Native;
using win32::Wide;

Handle CreateAutoResetEvent(const char16_t* name)
{
    return FromNative(CreateEventW(nullptr, FALSE, FALSE, Wide(name)));
}

Handle CreateManualResetEvent()
{
    return FromNative(CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

Handle OpenEvent(const char16_t* name)
{
    if (name == nullptr) return nullptr;
    return FromNative(OpenEventW(EVENT_ALL_ACCESS, FALSE, Wide(name)));
}

bool SetEvent(Handle event)
{
    return event != nullptr && ::SetEvent(Native(event)) != 0;
}

}  // namespace velmidi::platform
