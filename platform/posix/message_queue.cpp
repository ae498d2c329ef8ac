// Message queues, as far as the prompt needs them: a thread that has one can
// be told to quit from another thread. Each queue is an eventfd registered by
// thread id and removed when its thread ends.

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/posix/object.h"

namespace velmidi::platform {
namespace {

constexpr int kQueueMax = 64;

struct Queue {
    pid_t thread;  // 0: free slot
    int quitFd;
};

pthread_mutex_t gQueueLock = PTHREAD_MUTEX_INITIALIZER;
Queue gQueues[kQueueMax];

// Removes the thread's queue when the thread ends, as Windows does.
struct QueueOwner {
    int quitFd = -1;
    pid_t thread = 0;
    void Remove()
    {
        if (quitFd < 0) return;
        pthread_mutex_lock(&gQueueLock);
        for (Queue& queue : gQueues) {
            if (queue.thread == thread) queue = Queue{0, -1};
        }
        pthread_mutex_unlock(&gQueueLock);
        posix::CloseFd(quitFd);
        quitFd = -1;
    }
    ~QueueOwner() { Remove(); }
};

thread_local QueueOwner tQueue;

int Register(pid_t self)
{
    int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) return -1;
    bool kept = false;
    pthread_mutex_lock(&gQueueLock);
    for (Queue& queue : gQueues) {
        if (queue.thread == 0) {
            queue = Queue{self, fd};
            kept = true;
            break;
        }
    }
    pthread_mutex_unlock(&gQueueLock);
    if (!kept) {
        posix::CloseFd(fd);
        return -1;
    }
    return fd;
}

}  // namespace

namespace posix {

int CurrentQuitFd()
{
    if (tQueue.quitFd < 0) {
        tQueue.thread = gettid();
        tQueue.quitFd = Register(tQueue.thread);
    }
    return tQueue.quitFd;
}

void RemoveCurrentQueue()
{
    tQueue.Remove();
}

}  // namespace posix

void EnsureMessageQueue()
{
    posix::CurrentQuitFd();
}

bool PostQuit(std::uint32_t threadId)
{
    if (threadId == 0) return false;
    bool posted = false;
    pthread_mutex_lock(&gQueueLock);
    for (const Queue& queue : gQueues) {
        if (queue.thread == static_cast<pid_t>(threadId)) {
            const std::uint64_t one = 1;
            ssize_t written;
            do written = write(queue.quitFd, &one, sizeof one);
            while (written < 0 && errno == EINTR);
            posted = written > 0 || errno == EAGAIN;
            break;
        }
    }
    pthread_mutex_unlock(&gQueueLock);
    return posted;
}

}  // namespace velmidi::platform
