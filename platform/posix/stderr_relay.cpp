// A kept child's stderr as a pipe of ours, passed on to our own stderr by a
// thread of its own. Once the child's handle is closed the pipe goes, so a
// child the renderer left behind can never hold the user's stderr (and with
// it a pipeline reading it) open past our run.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/posix/object.h"

namespace velmidi::platform::posix {

struct StderrRelay {
    int readFd = -1;  // the pipe's end we read
    int stopFd = -1;  // eventfd: pass on what is pending, then stop
    pthread_t thread{};
};

namespace {

constexpr std::size_t kPiece = 4096;

// Passes on one read of what is there; false at the pipe's end or failure.
bool PassOn(int fd)
{
    char bytes[kPiece];
    const ssize_t got = read(fd, bytes, sizeof bytes);
    if (got < 0) return errno == EINTR || errno == EAGAIN;
    if (got == 0) return false;
    WriteWhole(2, bytes, static_cast<std::size_t>(got));
    return true;
}

// What was written before the stop, and only that: a writer that never ends
// cannot keep the relay going.
void PassOnPending(int fd)
{
    int pending = 0;
    if (ioctl(fd, FIONREAD, &pending) != 0) return;
    char bytes[kPiece];
    while (pending > 0) {
        const ssize_t got =
            read(fd, bytes, static_cast<std::size_t>(pending) < sizeof bytes ? pending : sizeof bytes);
        if (got <= 0) return;
        WriteWhole(2, bytes, static_cast<std::size_t>(got));
        pending -= static_cast<int>(got);
    }
}

void* Relay(void* argument)
{
    auto* relay = static_cast<StderrRelay*>(argument);
    pollfd fds[2] = {{relay->readFd, POLLIN, 0}, {relay->stopFd, POLLIN, 0}};
    for (;;) {
        const int n = poll(fds, 2, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || (fds[1].revents & POLLIN) != 0) break;
        if ((fds[0].revents & POLLIN) != 0) {
            if (!PassOn(relay->readFd)) return nullptr;
        } else if ((fds[0].revents & (POLLHUP | POLLERR)) != 0) {
            return nullptr;  // every writer has gone
        }
    }
    PassOnPending(relay->readFd);
    return nullptr;
}

void Free(StderrRelay* relay)
{
    CloseFd(relay->readFd);
    CloseFd(relay->stopFd);
    delete relay;
}

}  // namespace

StderrRelay* StartStderrRelay(int* childEnd)
{
    *childEnd = -1;
    auto* relay = new (std::nothrow) StderrRelay;
    if (relay == nullptr) return nullptr;
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        delete relay;
        return nullptr;
    }
    // The child's end blocks, as a stderr is expected to.
    fcntl(ends[1], F_SETFL, 0);
    relay->readFd = ends[0];
    relay->stopFd = eventfd(0, EFD_CLOEXEC);
    if (relay->stopFd < 0 || pthread_create(&relay->thread, nullptr, Relay, relay) != 0) {
        CloseFd(ends[1]);
        Free(relay);
        return nullptr;
    }
    *childEnd = ends[1];
    return relay;
}

void StopStderrRelay(StderrRelay* relay)
{
    if (relay == nullptr) return;
    const std::uint64_t one = 1;
    WriteWhole(relay->stopFd, &one, sizeof one);
    pthread_join(relay->thread, nullptr);
    Free(relay);
}

}  // namespace velmidi::platform::posix
