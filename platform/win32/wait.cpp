// Waiting for the first of several handles, and closing them.

#include "platform/win32/win32.h"

namespace velmidi::platform {

using win32::Native;

std::uint32_t WaitAny(const Handle* handles, std::uint32_t count, std::uint32_t timeoutMs)
{
    if (handles == nullptr || count == 0 || count > MAXIMUM_WAIT_OBJECTS) return kWaitFailed;
    HANDLE native[MAXIMUM_WAIT_OBJECTS];
    for (std::uint32_t i = 0; i < count; ++i) {
        native[i] = Native(handles[i]);
    }
    const DWORD result = WaitForMultipleObjects(count, native, FALSE, timeoutMs);
    if (result < WAIT_OBJECT_0 + count) return result - WAIT_OBJECT_0;
    if (result == WAIT_TIMEOUT) return kWaitTimeout;
    // An abandoned mutex is never among our handles; count it as a failure
    // like WAIT_FAILED rather than let its code pass for an index.
    return kWaitFailed;
}

void CloseHandle(Handle handle)
{
    if (handle != nullptr) ::CloseHandle(Native(handle));
}

}  // namespace velmidi::platform
