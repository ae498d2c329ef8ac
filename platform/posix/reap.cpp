// Reaping children, so that no renderer is left a zombie. A child still
// running when its handle is closed is kept here and reaped by a later sweep
// (every spawn and every close of a process handle sweeps).

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/object.h"

namespace velmidi::platform::posix {
namespace {

constexpr int kIdTypePidfd = 3;  // P_PIDFD, which older C libraries do not name
constexpr int kDeferredMax = 64;
pthread_mutex_t gDeferredLock = PTHREAD_MUTEX_INITIALIZER;
int gDeferred[kDeferredMax];  // pidfds of closed, still-running children
int gDeferredCount = 0;

// 1 reaped (or not ours to reap), 0 still running.
int TryReap(int pidfd, bool block)
{
    siginfo_t info{};
    int flags = WEXITED | (block ? 0 : WNOHANG);
    int result;
    do result = waitid(static_cast<idtype_t>(kIdTypePidfd), static_cast<id_t>(pidfd), &info, flags);
    while (result < 0 && errno == EINTR);
    if (result < 0) return 1;  // ECHILD: someone else reaped it, nothing to keep
    return info.si_pid != 0 ? 1 : 0;
}

}  // namespace

bool ReapChild(Object* process, bool block)
{
    if (!process->child || process->reaped) return true;
    process->reaped = TryReap(process->fd, block) == 1;
    return process->reaped;
}

void DeferReap(int pidfd)
{
    pthread_mutex_lock(&gDeferredLock);
    bool kept = gDeferredCount < kDeferredMax;
    if (kept) gDeferred[gDeferredCount++] = pidfd;
    pthread_mutex_unlock(&gDeferredLock);
    // With the list full the child stays a zombie until this process ends.
    if (!kept) CloseFd(pidfd);
}

void SweepDeferredReaps()
{
    pthread_mutex_lock(&gDeferredLock);
    for (int i = 0; i < gDeferredCount;) {
        if (TryReap(gDeferred[i], false) == 1) {
            CloseFd(gDeferred[i]);
            gDeferred[i] = gDeferred[--gDeferredCount];
        } else {
            ++i;
        }
    }
    pthread_mutex_unlock(&gDeferredLock);
}

}  // namespace velmidi::platform::posix
