// Handles: creating the tagged object and closing any kind of it.

#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/posix/object.h"

namespace velmidi::platform {
namespace posix {

Handle NewObject(ObjectKind kind, int fd)
{
    auto object = new (std::nothrow) Object{kind, fd, 0, false, false, nullptr};
    if (object == nullptr && fd >= 0) CloseFd(fd);
    return object;
}

void CloseFd(int fd)
{
    int saved = errno;
    // Linux frees the descriptor even when close reports EINTR: never retry.
    if (fd >= 0) close(fd);
    errno = saved;
}

}  // namespace posix

void CloseHandle(Handle handle)
{
    if (handle == nullptr) return;
    switch (handle->kind) {
        case ObjectKind::Process:
            posix::SweepDeferredReaps();
            if (handle->child && !handle->reaped && !posix::ReapChild(handle, false)) {
                // Still running: keep its pidfd so that a later sweep reaps it
                // rather than leave a zombie behind, and never block here.
                posix::DeferReap(handle->fd);
                handle->fd = -1;
            }
            posix::CloseFd(handle->fd);
            posix::StopStderrRelay(handle->relay);
            break;
        case ObjectKind::Thread:
            posix::CloseThread(handle->thread);
            break;
        default:
            posix::CloseFd(handle->fd);
            break;
    }
    delete handle;
}

}  // namespace velmidi::platform
