// Starting a child: posix_spawn with an argv array (no shell, no re-parsing),
// only descriptors 0-2 inherited, default signal handling; and a pidfd to
// wait on a child the plug-in keeps.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/child_run.h"
#include "platform/posix/object.h"

extern char** environ;

namespace velmidi::platform::posix {
namespace {

// The child starts as a fresh program would, whatever the host blocked or
// ignored, and in a process group of its own: a Ctrl-C at the terminal goes to
// the host, which stops its children itself once it has cleaned up.
bool DefaultSignals(posix_spawnattr_t* attr)
{
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    return posix_spawnattr_setsigmask(attr, &none) == 0 && posix_spawnattr_setsigdefault(attr, &all) == 0 &&
           posix_spawnattr_setpgroup(attr, 0) == 0 &&
           posix_spawnattr_setflags(
               attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP) == 0;
}

bool FileActions(posix_spawn_file_actions_t* actions, bool quiet, int stdoutFd, int stderrFd)
{
    // A kept child never reads the host's input nor writes into its output
    // (which may be a stream another program reads); its stderr is where its
    // messages belong. A helper we only run stays silent altogether.
    const bool redirected =
        posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
        (stdoutFd >= 0 ? posix_spawn_file_actions_adddup2(actions, stdoutFd, 1)
                       : posix_spawn_file_actions_addopen(actions, 1, "/dev/null", O_WRONLY, 0)) == 0 &&
        (quiet           ? posix_spawn_file_actions_addopen(actions, 2, "/dev/null", O_WRONLY, 0) == 0
         : stderrFd >= 0 ? posix_spawn_file_actions_adddup2(actions, stderrFd, 2) == 0
                         : true);
    if (!redirected) return false;
    // Last, so stdoutFd is duplicated before it goes; descriptors the host
    // opened without close-on-exec stay behind too.
    return posix_spawn_file_actions_addclosefrom_np(actions, 3) == 0;
}

}  // namespace

bool SpawnProgram(const char* program, char* const* argv, bool quiet, int stdoutFd, pid_t* pid, int stderrFd)
{
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    if (posix_spawnattr_init(&attr) != 0) return false;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        posix_spawnattr_destroy(&attr);
        return false;
    }
    int failure = EINVAL;
    const bool prepared = DefaultSignals(&attr) && FileActions(&actions, quiet, stdoutFd, stderrFd);
    if (prepared) failure = posix_spawn(pid, program, &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawn reports its failure as its result; LastErrorCode reads errno.
    if (failure != 0) errno = failure;
    return failure == 0;
}

int PidfdOpen(pid_t pid)
{
    // pidfd descriptors are close-on-exec from the start.
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

bool PidfdKill(int pidfd)
{
    if (syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0) return true;
    return errno == ESRCH;  // it has ended already
}

void KillGroupOf(pid_t pid)
{
    if (pid > 1) kill(-pid, SIGKILL);
}

bool SpawnUtf8(const char* program, char* const* argv, bool quiet, pid_t* pid, int* pidfd, int stderrFd)
{
    pid_t child = 0;
    if (!SpawnProgram(program, argv, quiet, -1, &child, stderrFd)) return false;
    // From here a failure is the pidfd's: EMFILE when descriptors run out.
    // Unless the host ignores SIGCHLD the child is unreaped, so its pid
    // cannot have been reused yet.
    int fd = PidfdOpen(child);
    if (fd < 0) {
        const int error = errno;
        // ESRCH: already gone and reaped (a host ignoring SIGCHLD), and its
        // pid may belong to another process by now, so nothing is killed.
        if (error != ESRCH) {
            kill(child, SIGKILL);
            while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        errno = error;
        return false;
    }
    *pid = child;
    *pidfd = fd;
    return true;
}

}  // namespace velmidi::platform::posix
