#include "limited_run.h"

#include <cstdlib>
#include <filesystem>

namespace velmidi::testing {
namespace {

bool RunningAsRoot(const HostSandbox& box)
{
    return box.RunProgram("/bin/sh", "-c " + Quote("test \"$(id -u)\" = 0")).exitCode == 0;
}

}  // namespace

bool CanRunLimited(const HostSandbox& box)
{
    return !RunningAsRoot(box) || std::system("command -v setpriv >/dev/null 2>&1") == 0;
}

void OpenSandboxToLimitedUser(const HostSandbox& box)
{
    std::filesystem::permissions(box.Dir(), std::filesystem::perms::all);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(box.Dir()))
        if (entry.is_directory()) std::filesystem::permissions(entry.path(), std::filesystem::perms::all);
}

RunResult LimitedRun(const HostSandbox& box, const std::string& limit, const std::string& args)
{
    const bool root = RunningAsRoot(box);
    // The lock is held by the shell, which outlives velmidi; velmidi itself
    // gets no descriptor of it, which would count against a limit on files.
    const std::filesystem::path lock =
        std::filesystem::temp_directory_path() / "velmidi-tests-limited-user.lock";
    std::string command =
        "exec 9>>" + Quote(lock.string()) + " && flock 9 || exit 99; unset XDG_RUNTIME_DIR; ";
    // The renderers of an earlier run, still on their way out, would take some of a process limit.
    command += "for i in $(seq 100); do pgrep -u ";
    command += root ? "65534" : "\"$(id -u)\"";
    // The limit is set in a subshell that becomes velmidi, so that no fork comes after it.
    command += " -f '[.]exe ' >/dev/null || break; sleep 0.05; done; (ulimit ";
    command += limit;
    command += " && ASAN_OPTIONS=detect_leaks=0 exec ";
    if (root) command += "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    command += Quote(VELMIDI_HOST_PROGRAM);
    command += " ";
    command += args;
    command += ") 9>&-";
    return box.RunProgram("/bin/bash", "-c " + Quote(command));
}

}  // namespace velmidi::testing
