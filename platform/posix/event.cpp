// Events. A named event is a FIFO in the private folder: set writes a byte,
// and the wait that reports it drains it (auto-reset). Both sides open it
// read-write and non-blocking, so it never reports a hang-up and a set never
// raises SIGPIPE. An unnamed manual-reset event is an eventfd nothing drains.

#include <fcntl.h>
#include <limits.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/posix/object.h"

namespace velmidi::platform {
namespace {

constexpr int kFifoOpenFlags = O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW;

bool IsOurFifo(int fd)
{
    struct stat info;
    return fstat(fd, &info) == 0 && info.st_uid == geteuid() && S_ISFIFO(info.st_mode);
}

}  // namespace

Handle CreateAutoResetEvent(const char16_t* name)
{
    char file[NAME_MAX + 1];
    if (!posix::ObjectFileName(name, file, sizeof file)) return nullptr;
    int folder = posix::OpenPrivateFolder();
    if (folder < 0) return nullptr;
    // An existing name is refused rather than shared: a leftover FIFO may
    // still hold a byte and would signal the new event before its time.
    Handle event = nullptr;
    if (mkfifoat(folder, file, 0600) == 0) {
        int fd = openat(folder, file, kFifoOpenFlags);
        if (fd >= 0 && IsOurFifo(fd)) {
            event = posix::NewObject(ObjectKind::AutoEvent, fd);
        } else {
            posix::CloseFd(fd);
        }
        if (event == nullptr) unlinkat(folder, file, 0);
    }
    posix::CloseFd(folder);
    return event;
}

Handle CreateManualResetEvent()
{
    int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) return nullptr;
    return posix::NewObject(ObjectKind::ManualEvent, fd);
}

Handle OpenEvent(const char16_t* name)
{
    char file[NAME_MAX + 1];
    if (!posix::ObjectFileName(name, file, sizeof file)) return nullptr;
    int folder = posix::OpenPrivateFolder();
    if (folder < 0) return nullptr;
    Handle event = nullptr;
    int fd = openat(folder, file, kFifoOpenFlags);
    if (fd >= 0 && IsOurFifo(fd)) {
        // Unlink the name once opened: a renderer that dies later leaves nothing behind.
        unlinkat(folder, file, 0);
        event = posix::NewObject(ObjectKind::AutoEvent, fd);
    } else {
        posix::CloseFd(fd);
    }
    posix::CloseFd(folder);
    return event;
}

bool SetEvent(Handle event)
{
    if (event == nullptr) return false;
    ssize_t written;
    if (event->kind == ObjectKind::AutoEvent) {
        const char byte = 1;
        do written = write(event->fd, &byte, 1);
        while (written < 0 && errno == EINTR);
    } else if (event->kind == ObjectKind::ManualEvent) {
        const std::uint64_t one = 1;
        do written = write(event->fd, &one, sizeof one);
        while (written < 0 && errno == EINTR);
    } else {
        return false;
    }
    // A full FIFO or counter is already signalled.
    return written > 0 || errno == EAGAIN;
}

void RemoveObjectName(const char16_t* name)
{
    char file[NAME_MAX + 1];
    if (!posix::ObjectFileName(name, file, sizeof file)) return;
    int folder = posix::OpenPrivateFolder();
    if (folder < 0) return;
    unlinkat(folder, file, 0);
    posix::CloseFd(folder);
}

}  // namespace velmidi::platform
