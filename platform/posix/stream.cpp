// Streams for host programs: standard input and output, FIFOs and devices,
// read and written through poll() beside the stop requests' pipe, so that no
// wait outlasts a stop request, whichever thread the signal reached.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/posix/object.h"
#include "platform/posix/stop_pipe.h"

namespace velmidi::platform {
namespace {

constexpr int kOpenRetryMs = 25;          // how often a FIFO without its other end is tried again
constexpr std::size_t kPipeChunk = 4096;  // a blocking pipe takes this much at once when it polls writable

bool Stopping()
{
    return StopRequested() != StopRequest::None;
}

// Waits until fd is ready for events, or for timeoutMs (-1: no limit). Stopped wins over ready.
StreamResult WaitReady(int fd, short events, int timeoutMs)
{
    pollfd fds[2] = {{fd, events, 0}, {posix::StopPipeFd(), POLLIN, 0}};
    for (;;) {
        if (Stopping()) return StreamResult::Stopped;
        const int n = poll(fds, fds[1].fd >= 0 ? 2 : 1, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return StreamResult::Failed;
        if (Stopping()) return StreamResult::Stopped;
        return n == 0 ? StreamResult::End : StreamResult::Done;  // End here: the time ran out
    }
}

bool IsBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK) == 0;
}

bool IsPipe(int fd)
{
    struct stat status {};
    return fstat(fd, &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

}  // namespace

Handle OpenStandardStream(int fd)
{
    if (fd != 0 && fd != 1) return nullptr;
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    return copy < 0 ? nullptr : posix::NewObject(ObjectKind::File, copy);
}

Handle OpenStream(const char16_t* path, bool forWriting, StreamResult* result)
{
    StreamResult ignored;
    StreamResult& why = result != nullptr ? *result : ignored;
    why = StreamResult::Failed;
    char* utf8 = posix::WideToUtf8Alloc(path);
    if (utf8 == nullptr) return nullptr;
    // Non-blocking, so that a FIFO without its other end never holds the
    // open: a reader's poll waits for a writer, a writer tries again.
    const int flags = (forWriting ? O_WRONLY : O_RDONLY) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = -1;
    for (;;) {
        if (Stopping()) {
            why = StreamResult::Stopped;
            break;
        }
        fd = open(utf8, flags);
        if (fd >= 0 || (errno != ENXIO && errno != EINTR)) break;
        if (errno == ENXIO && WaitReady(posix::StopPipeFd(), POLLIN, kOpenRetryMs) == StreamResult::Stopped) {
            why = StreamResult::Stopped;
            break;
        }
    }
    const int saved = errno;
    std::free(utf8);
    errno = saved;
    if (fd < 0) return nullptr;
    why = StreamResult::Done;
    return posix::NewObject(ObjectKind::File, fd);
}

StreamResult ReadStream(Handle stream, void* buffer, std::size_t bytes, std::size_t* got)
{
    *got = 0;
    if (stream == nullptr) return StreamResult::Failed;
    for (;;) {
        const StreamResult ready = WaitReady(stream->fd, POLLIN, -1);
        if (ready != StreamResult::Done) return ready;
        const ssize_t n = read(stream->fd, buffer, bytes);
        if (n > 0) {
            *got = static_cast<std::size_t>(n);
            return StreamResult::Done;
        }
        if (n == 0) return StreamResult::End;
        if (errno != EINTR && errno != EAGAIN) return StreamResult::Failed;
    }
}

StreamResult WriteStream(Handle stream, const void* data, std::size_t bytes)
{
    if (stream == nullptr) return StreamResult::Failed;
    // A blocking pipe that polls writable has room for one chunk, so no write waits past a stop.
    const std::size_t chunk = IsBlocking(stream->fd) && IsPipe(stream->fd) ? kPipeChunk : bytes;
    auto p = static_cast<const char*>(data);
    while (bytes > 0) {
        const StreamResult ready = WaitReady(stream->fd, POLLOUT, -1);
        if (ready != StreamResult::Done) return ready;
        const ssize_t n = write(stream->fd, p, bytes < chunk ? bytes : chunk);
        if (n < 0) {
            if (errno == EPIPE) return StreamResult::ReaderGone;
            if (errno != EINTR && errno != EAGAIN) return StreamResult::Failed;
            continue;
        }
        p += n;
        bytes -= static_cast<std::size_t>(n);
    }
    return StreamResult::Done;
}

std::int64_t StreamPosition(Handle stream)
{
    if (stream == nullptr) return -1;
    const off_t at = lseek(stream->fd, 0, SEEK_CUR);
    return at < 0 ? -1 : static_cast<std::int64_t>(at);
}

bool RewriteStreamStart(Handle stream, const void* data, std::size_t bytes)
{
    if (stream == nullptr) return false;
    auto p = static_cast<const char*>(data);
    off_t at = 0;
    while (bytes > 0) {
        const ssize_t n = pwrite(stream->fd, p, bytes, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        at += n;
        bytes -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace velmidi::platform
