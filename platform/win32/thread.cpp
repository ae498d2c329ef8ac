// The prompt's own thread. Our routine's type is not the system's, so the
// thread starts in a small trampoline that calls it.

#include <cstdlib>

#include "platform/win32/win32.h"

namespace velmidi::platform {

using win32::FromNative;

namespace {

struct ThreadStart {
    ThreadRoutine routine;
    void* argument;
};

DWORD WINAPI RunThread(LPVOID parameter)
{
    ThreadStart start = *static_cast<ThreadStart*>(parameter);
    std::free(parameter);
    return start.routine(start.argument);
}

}  // namespace

Handle StartThread(ThreadRoutine routine, void* argument, std::uint32_t* threadId)
{
    if (threadId != nullptr) *threadId = 0;
    if (routine == nullptr) return nullptr;
    auto* start = static_cast<ThreadStart*>(std::malloc(sizeof(ThreadStart)));
    if (start == nullptr) return nullptr;
    start->routine = routine;
    start->argument = argument;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, RunThread, start, 0, &id);
    if (thread == nullptr) {
        std::free(start);
        return nullptr;
    }
    if (threadId != nullptr) *threadId = id;
    return FromNative(thread);
}

}  // namespace velmidi::platform
