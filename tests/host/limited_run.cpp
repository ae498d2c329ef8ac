#include "limited_run.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace velmidi::testing {
namespace {

bool RunningAsRoot()
{
    return geteuid() == 0;
}

// Held across one limited run; every test program of the suite takes the same file.
class LimitedUserLock {
public:
    LimitedUserLock()
    {
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / "velmidi-tests-limited-user.lock";
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ >= 0) flock(fd_, LOCK_EX);
    }
    ~LimitedUserLock()
    {
        if (fd_ >= 0) close(fd_);
    }
    LimitedUserLock(const LimitedUserLock&) = delete;
    LimitedUserLock& operator=(const LimitedUserLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace

bool CanRunLimited(const HostSandbox& box)
{
    (void)box;
    return !RunningAsRoot() || std::system("command -v setpriv >/dev/null 2>&1") == 0;
}

void OpenSandboxToLimitedUser(const HostSandbox& box)
{
    std::filesystem::permissions(box.Dir(), std::filesystem::perms::all);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(box.Dir()))
        if (entry.is_directory()) std::filesystem::permissions(entry.path(), std::filesystem::perms::all);
}

RunResult LimitedRun(const HostSandbox& box, const std::string& limit, const std::string& args)
{
    const bool root = RunningAsRoot();
    // The renderers of an earlier run, still on their way out, would take some of a process limit.
    std::string command = "unset XDG_RUNTIME_DIR; for i in $(seq 100); do pgrep -u ";
    command += root ? "65534" : "\"$(id -u)\"";
    command += " -f '[.]exe ' >/dev/null || break; sleep 0.05; done; ulimit ";
    command += limit;
    command += " && ASAN_OPTIONS=detect_leaks=0 exec ";
    if (root) command += "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    command += Quote(VELMIDI_HOST_PROGRAM);
    command += " ";
    command += args;
    const LimitedUserLock lock;
    return box.RunProgram("/bin/bash", "-c " + Quote(command));
}

}  // namespace velmidi::testing
