// Child processes of a host thread: the host programs that stop their own
// renderers run on POSIX only, so Windows offers none.

#include "platform/win32/win32.h"

namespace velmidi::platform {

int ChildProcessesOf(std::uint32_t, std::uint32_t*, int)
{
    return 0;
}

bool KillChildOf(std::uint32_t, std::uint32_t)
{
    return false;
}

bool ProcessExists(std::uint32_t pid)
{
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return running;
}

}  // namespace velmidi::platform
