// Threads: a pthread whose end sets an eventfd, the descriptor a wait
// watches. The state is shared by the handle and the running thread and freed
// by whichever lets go last, so a handle may be closed at any time. Closing
// the handle of a thread that has ended joins it, so that everything the
// thread held is gone once its handle is: a caller counting descriptors after
// a wait sees none of a finished thread's.

#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <new>

#include "platform/posix/object.h"

namespace velmidi::platform {
namespace posix {

struct ThreadState {
    ThreadRoutine routine;
    void* argument;
    int endFd;              // eventfd, set once routine has returned
    std::atomic<int> refs;  // the handle and the thread
    sem_t started;          // posted once id is known
    pid_t id;
    pthread_t thread;
};

int ThreadEndFd(const ThreadState* state)
{
    return state->endFd;
}

void ReleaseThread(ThreadState* state)
{
    if (state == nullptr || state->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    CloseFd(state->endFd);
    sem_destroy(&state->started);
    delete state;
}

void CloseThread(ThreadState* state)
{
    if (state == nullptr) return;
    pollfd ended{state->endFd, POLLIN, 0};
    if (poll(&ended, 1, 0) == 1)
        pthread_join(state->thread, nullptr);  // only its last few steps are left
    else
        pthread_detach(state->thread);
    ReleaseThread(state);
}

namespace {

void* RunThread(void* argument)
{
    auto state = static_cast<ThreadState*>(argument);
    state->id = gettid();
    sem_post(&state->started);
    state->routine(state->argument);
    RemoveCurrentQueue();
    const std::uint64_t one = 1;
    while (write(state->endFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
    ReleaseThread(state);
    return nullptr;
}

bool Launch(ThreadState* state)
{
    return pthread_create(&state->thread, nullptr, RunThread, state) == 0;
}

}  // namespace
}  // namespace posix

Handle StartThread(ThreadRoutine routine, void* argument, std::uint32_t* threadId)
{
    if (threadId != nullptr) *threadId = 0;
    if (routine == nullptr) return nullptr;
    auto state = new (std::nothrow) posix::ThreadState{routine, argument, -1, {2}, {}, 0, {}};
    if (state == nullptr) return nullptr;
    Handle handle = posix::NewObject(ObjectKind::Thread, -1);
    state->endFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (handle == nullptr || state->endFd < 0 || sem_init(&state->started, 0, 0) != 0) {
        posix::CloseFd(state->endFd);
        delete state;
        delete handle;
        return nullptr;
    }
    handle->thread = state;
    if (!posix::Launch(state)) {
        // No thread to join or detach: the handle lets go of the state alone.
        handle->thread = nullptr;
        state->refs.store(1);
        posix::ReleaseThread(state);
        CloseHandle(handle);
        return nullptr;
    }
    // The id is the new thread's own, known before we return.
    while (sem_wait(&state->started) != 0 && errno == EINTR) {
    }
    if (threadId != nullptr) *threadId = static_cast<std::uint32_t>(state->id);
    return handle;
}

}  // namespace velmidi::platform
