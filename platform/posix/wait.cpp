// Waiting for any of several handles: one poll() over their descriptors, the
// lowest ready index reported. An auto-reset event is drained by the wait that
// reports it; an ended child is reaped by it.

#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/posix/object.h"

namespace velmidi::platform {
namespace {

constexpr std::uint32_t kMaxHandles = 64;  // as many as a Windows wait takes

int WaitFd(const Object* handle)
{
    switch (handle->kind) {
        case ObjectKind::Process:
        case ObjectKind::AutoEvent:
        case ObjectKind::ManualEvent:
            return handle->fd;
        case ObjectKind::Thread:
            return posix::ThreadEndFd(handle->thread);
        default:
            return -1;
    }
}

// True when the event held a signal: another waiter may have taken it first.
// Only the bytes pending at the start are taken: a writer that never stops
// (a runaway child of a renderer) cannot hold the wait here, and what it
// writes meanwhile is the next wait's signal.
bool DrainFifo(int fd)
{
    int pending = 0;
    if (ioctl(fd, FIONREAD, &pending) != 0 || pending <= 0) pending = 1;
    char bytes[256];
    bool drained = false;
    while (pending > 0) {
        const ssize_t got =
            read(fd, bytes, static_cast<std::size_t>(pending) < sizeof bytes ? pending : sizeof bytes);
        if (got > 0) {
            drained = true;
            pending -= static_cast<int>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    return drained;
}

std::int64_t NowMs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Reports the lowest ready index, or count when none really was.
std::uint32_t TakeReady(const Handle* handles, const pollfd* fds, std::uint32_t count, bool* failed)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        short events = fds[i].revents;
        if (events == 0) continue;
        if ((events & POLLNVAL) != 0) {
            *failed = true;
            return count;
        }
        Object* handle = handles[i];
        if (handle->kind == ObjectKind::AutoEvent) {
            if ((events & POLLIN) != 0 && DrainFifo(handle->fd)) return i;
            continue;
        }
        if (handle->kind == ObjectKind::Process) posix::ReapChild(handle, false);
        return i;
    }
    return count;
}

}  // namespace

std::uint32_t WaitAny(const Handle* handles, std::uint32_t count, std::uint32_t timeoutMs)
{
    if (handles == nullptr || count == 0 || count > kMaxHandles) return kWaitFailed;
    pollfd fds[kMaxHandles];
    for (std::uint32_t i = 0; i < count; ++i) {
        if (handles[i] == nullptr) return kWaitFailed;
        fds[i] = pollfd{WaitFd(handles[i]), POLLIN, 0};
        if (fds[i].fd < 0) return kWaitFailed;
    }
    const bool forever = timeoutMs == kInfinite;
    const std::int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        std::int64_t left = forever ? -1 : deadline - NowMs();
        if (!forever && left < 0) left = 0;
        if (left > 0x7FFFFFFF) left = 0x7FFFFFFF;
        int ready = poll(fds, count, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) return kWaitFailed;
        if (ready > 0) {
            bool failed = false;
            std::uint32_t index = TakeReady(handles, fds, count, &failed);
            if (failed) return kWaitFailed;
            if (index < count) return index;
        }
        if (ready == 0 && !forever && left == 0) return kWaitTimeout;
        // Interrupted, or an event another waiter drained first: wait on.
    }
}

}  // namespace velmidi::platform
