// Processes: a renderer started hidden from an argv array, terminated, or
// watched by id; the ids of the calling process and thread.

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/posix/object.h"

namespace velmidi::platform {
namespace {

void FreeArgv(char** argv, int argc)
{
    for (int i = 0; i < argc; ++i) std::free(argv[i]);
    std::free(argv);
}

// argv as UTF-8, null-terminated; null when a text is invalid or memory is short.
char** Utf8Argv(const char16_t* const* argv, int argc)
{
    auto out = static_cast<char**>(std::calloc(static_cast<std::size_t>(argc) + 1, sizeof(char*)));
    if (out == nullptr) return nullptr;
    for (int i = 0; i < argc; ++i) {
        out[i] = posix::WideToUtf8Alloc(argv[i]);
        if (out[i] == nullptr) {
            FreeArgv(out, argc);
            return nullptr;
        }
    }
    return out;
}

}  // namespace

// commandLine is for Windows; here the child gets argv exactly as given.
bool SpawnHidden(const char16_t* program, const char16_t*, const char16_t* const* argv, int argc,
                 ProcessInfo* out)
{
    if (out == nullptr) return false;
    *out = ProcessInfo{nullptr, nullptr, 0, 0};
    if (program == nullptr || argv == nullptr || argc < 1) return false;
    posix::SweepDeferredReaps();
    // The object first: once the child runs, nothing may fail any more.
    Handle process = posix::NewObject(ObjectKind::Process, -1);
    char* path = posix::WideToUtf8Alloc(program);
    char** args = Utf8Argv(argv, argc);
    pid_t pid = 0;
    // The child's stderr is a pipe of ours, so that nothing it leaves behind holds our stderr.
    int stderrFd = -1;
    posix::StderrRelay* relay = process != nullptr ? posix::StartStderrRelay(&stderrFd) : nullptr;
    bool started = process != nullptr && path != nullptr && args != nullptr &&
                   posix::SpawnUtf8(path, args, false, &pid, &process->fd, stderrFd);
    const int error = started ? 0 : process == nullptr || path == nullptr || args == nullptr ? ENOMEM : errno;
    posix::CloseFd(stderrFd);
    if (started) {
        process->relay = relay;
    } else {
        posix::StopStderrRelay(relay);
    }
    std::free(path);
    if (args != nullptr) FreeArgv(args, argc);
    if (!started) {
        delete process;
        errno = error;  // for LastErrorCode
        return false;
    }
    process->pid = pid;
    process->child = true;
    *out = ProcessInfo{process, nullptr, static_cast<std::uint32_t>(pid), 0};
    return true;
}

// POSIX cannot choose the exit status of a killed process: exitCode is not used.
bool TerminateProcess(Handle process, std::uint32_t)
{
    if (process == nullptr || process->kind != ObjectKind::Process) return false;
    if (process->child && !process->reaped) posix::KillGroupOf(process->pid);
    return posix::PidfdKill(process->fd);
}

Handle OpenProcessForWait(std::uint32_t processId)
{
    if (processId == 0 || processId > 0x7FFFFFFFu) return nullptr;
    int fd = posix::PidfdOpen(static_cast<pid_t>(processId));
    if (fd < 0) return nullptr;
    Handle process = posix::NewObject(ObjectKind::Process, fd);
    if (process != nullptr) process->pid = static_cast<pid_t>(processId);
    return process;
}

std::uint32_t CurrentProcessId()
{
    return static_cast<std::uint32_t>(getpid());
}

std::uint32_t CurrentThreadId()
{
    return static_cast<std::uint32_t>(gettid());
}

}  // namespace velmidi::platform
