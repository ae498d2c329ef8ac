// Checks before an action is handed to the plug-in.
#include "host/action_checks.h"

#include <cstdlib>
#include <sstream>
#include <system_error>

#include "host/renderer_version.h"
#include "hosting/exit_codes.h"

namespace velmidi::host {
namespace {

// Judges from an action's key and folder whether it can start, and words the result for the user.
// WhyActionCannotRun returns an empty string when it finds no obstacle and a reason otherwise, but
// a missing xdg-open is thrown as a HostError. ActionDone takes its program names from the same
// ProgramOf and checks nothing itself.
bool IsProgram(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    const auto exec = std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                      std::filesystem::perms::others_exec;
    // One execute bit of the three is enough: mode 0744 passes, 0644 does not.
    return (std::filesystem::status(path, error).permissions() & exec) != std::filesystem::perms::none;
}

bool OnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    // An unset PATH yields no folders, and empty entries are skipped: "/usr/bin::/bin" searches
    // two folders, not the current one as well.
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && IsProgram(std::filesystem::path(folder) / program)) return true;
    return false;
}

const char* ProgramOf(const std::string& key)
{
    return key == "ExecTimidiS4" ? "TimidiS4.exe" : key == "ExecTimidi95" ? "Timidi95.exe" : nullptr;
}

}  // namespace

std::string WhyActionCannotRun(const std::string& key, const std::filesystem::path& folder)
{
    if (key == "OpenTimidi95Folder") {
        if (OnPath("xdg-open")) return {};
        throw HostError(ExitCode::Usage,
                        "OpenTimidi95Folder opens folders with xdg-open, which is not "
                        "installed: install it (Debian: apt-get install xdg-utils), or open " +
                            folder.string() + " yourself.");
    }
    const char* program = ProgramOf(key);
    // A key without a program of its own has nothing to check here and passes.
    if (program == nullptr) return {};
    const std::filesystem::path target = folder / program;
    if (!IsProgram(target))
        return std::string("there is no ") + program + " in " + folder.string() +
               ", so there is no settings program to start.";
    // Asked after the file test, so the version is requested only of an existing program.
    if (RendererVersionLine(target).find(kOwnRendererMark) != std::string::npos)
        return std::string(program) + " in " + folder.string() +
               " is velmidi's own renderer, which has no settings program: its sound is set with "
               "velmidi-renderer.ini beside it or the VELMIDI_* variables, or for one render with "
               "--soundfont, --gain, --reverb, --chorus and --polyphony (see the README).";
    return {};
}

std::string ActionDone(const std::string& key, const std::filesystem::path& folder)
{
    if (key == "OpenTimidi95Folder") return "opened " + folder.string() + " in the file manager";
    const char* program = ProgramOf(key);
    // A key unknown to ProgramOf is named as it stands.
    return std::string("started ") + (program != nullptr ? program : key.c_str()) + " from " +
           folder.string() + " (or brought its window to the front)";
}

}  // namespace velmidi::host
