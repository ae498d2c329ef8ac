// The children a thread of this process started, read from /proc, and their
// end: a host stops its own renderers when it is interrupted or they stall.

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/posix/object.h"

namespace velmidi::platform {
namespace {

// The children file of one thread: space-separated ids.
int ReadChildren(std::uint32_t threadId, std::uint32_t* pids, int capacity)
{
    char path[96];
    std::snprintf(path, sizeof path, "/proc/self/task/%u/children", threadId);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[4096];
    std::size_t used = 0;
    for (;;) {
        ssize_t got = read(fd, text + used, sizeof text - 1 - used);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        used += static_cast<std::size_t>(got);
        if (used == sizeof text - 1) break;
    }
    posix::CloseFd(fd);
    text[used] = 0;
    int count = 0;
    char* at = text;
    for (;;) {
        char* end = nullptr;
        const unsigned long pid = std::strtoul(at, &end, 10);
        if (end == at) break;
        if (count < capacity && pids != nullptr) pids[count] = static_cast<std::uint32_t>(pid);
        ++count;
        at = end;
    }
    return count;
}

}  // namespace

int ChildProcessesOf(std::uint32_t threadId, std::uint32_t* pids, int capacity)
{
    return ReadChildren(threadId, pids, capacity);
}

bool KillChildOf(std::uint32_t threadId, std::uint32_t pid)
{
    if (pid == 0 || pid > 0x7FFFFFFFu) return false;
    // The pidfd pins the process: if it is still listed as our child once the
    // pidfd is open, the signal cannot reach a process that took over its id.
    const int pidfd = posix::PidfdOpen(static_cast<pid_t>(pid));
    if (pidfd < 0) return false;
    std::uint32_t pids[64];
    const int count = ReadChildren(threadId, pids, 64);
    bool ours = false;
    for (int i = 0; i < count && i < 64; ++i) ours = ours || pids[i] == pid;
    // The group first: a renderer's own children (which may be flooding its
    // events or holding its output) end with it.
    if (ours) posix::KillGroupOf(static_cast<pid_t>(pid));
    const bool killed = ours && posix::PidfdKill(pidfd);
    posix::CloseFd(pidfd);
    return killed;
}

bool ProcessExists(std::uint32_t pid)
{
    if (pid == 0 || pid > 0x7FFFFFFFu) return false;
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace velmidi::platform
