// Helper programs as children with an argv array, never through a shell:
// one whose output is read, and one let go for good.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/child_run.h"
#include "platform/posix/object.h"

extern char** environ;  // for the detached start

namespace velmidi::platform::posix {
namespace {

// The child's wait status.
int Reap(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

long long NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Reads until end of file, the byte limit or the deadline. False on timeout.
bool ReadAll(int fd, char* buffer, std::size_t maxBytes, std::size_t* length, long long deadline)
{
    for (;;) {
        const long long left = deadline - NowMs();
        if (left <= 0) return false;
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(left));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return false;
        char scratch[4096];
        const ssize_t got = read(fd, scratch, sizeof scratch);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return true;
        // Beyond the limit the output is drained and dropped, so the child never blocks on a full pipe.
        const std::size_t kept = std::min(static_cast<std::size_t>(got), maxBytes - *length);
        std::memcpy(buffer + *length, scratch, kept);
        *length += kept;
    }
}

// The start itself, run in a child of a (possibly threaded) process: only
// calls that are safe there until exec.
[[noreturn]] void ExecDetached(const char* program, char* const* argv, int devNull)
{
    if (fork() != 0) _exit(0);  // the middle process ends at once; the grandchild is adopted
    dup2(devNull, 0);
    dup2(devNull, 1);
    dup2(devNull, 2);
    close_range(3, ~0u, 0);
    struct sigaction fresh {};
    fresh.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &fresh, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(program, argv, environ);
    _exit(127);
}

}  // namespace

bool FindProgram(const char* name, char* out, std::size_t bytes)
{
    const char* path = std::getenv("PATH");
    while (path != nullptr && *path != 0) {
        const char* end = std::strchr(path, ':');
        const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - path) : std::strlen(path);
        if (length > 0 && path[0] == '/') {
            const int written = std::snprintf(out, bytes, "%.*s/%s", static_cast<int>(length), path, name);
            struct stat info {};
            if (written > 0 && static_cast<std::size_t>(written) < bytes && stat(out, &info) == 0 &&
                S_ISREG(info.st_mode) && access(out, X_OK) == 0)
                return true;
        }
        path = end != nullptr ? end + 1 : nullptr;
    }
    return false;
}

bool RunAndCapture(const char* program, char* const* argv, std::size_t maxBytes, int timeoutMs, char** output,
                   std::size_t* outputBytes)
{
    *output = nullptr;
    *outputBytes = 0;
    auto* buffer = static_cast<char*>(std::malloc(maxBytes + 1));
    int pipeFds[2];
    if (buffer == nullptr || pipe2(pipeFds, O_CLOEXEC) != 0) {
        std::free(buffer);
        return false;
    }
    pid_t pid = 0;
    const bool started = SpawnProgram(program, argv, true, pipeFds[1], &pid);
    CloseFd(pipeFds[1]);
    std::size_t length = 0;
    const bool complete = started && ReadAll(pipeFds[0], buffer, maxBytes, &length, NowMs() + timeoutMs);
    CloseFd(pipeFds[0]);
    int status = 0;
    if (started) {
        if (!complete) kill(pid, SIGKILL);
        status = Reap(pid);
    }
    if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::free(buffer);
        return false;
    }
    buffer[length] = 0;
    *output = buffer;
    *outputBytes = length;
    return true;
}

bool StartDetached(const char* program, char* const* argv)
{
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0) return false;
    const pid_t middle = fork();
    if (middle == 0) {
        setsid();
        ExecDetached(program, argv, devNull);
    }
    CloseFd(devNull);
    if (middle < 0) return false;
    Reap(middle);
    return true;
}

}  // namespace velmidi::platform::posix
