// The census of what this process holds, read from /proc.
#include "support/process_census.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/platform.h"

namespace velmidi::testing {

namespace fs = std::filesystem;

namespace {

fs::path PrivateFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An unset, empty or relative value is passed over in favour of the per-user folder under
    // /tmp.
    if (runtime != nullptr && runtime[0] == '/') return fs::path(runtime) / "velmidi";
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Uid:", 0) != 0) continue;
        // The real id comes first on this line and is read only to reach the effective one: ids
        // 1000 and 1001 give /tmp/velmidi-1001.
        std::istringstream fields(line.substr(4));
        std::string real, effective;
        fields >> real >> effective;
        return fs::path("/tmp") / ("velmidi-" + effective);
    }
    return {};
}

std::size_t CountEntries(const fs::path& folder, const std::string& part)
{
    std::size_t count = 0;
    std::error_code error;
    // With an error code given, a folder that is missing or cannot be opened yields no entries
    // instead of throwing, so it counts as 0. An empty part matches every name.
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (part.empty() || entry.path().filename().string().find(part) != std::string::npos) ++count;
    return count;
}

// A process that ends while it is read fails the read (ESRCH), which the
// stream classes throw for: plain reads take it as an empty text.
std::string ReadStat(const fs::path& path)
{
    std::string text;
    std::FILE* file = std::fopen(path.string().c_str(), "r");
    if (file == nullptr) return text;
    char buffer[1024];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    std::fclose(file);
    return text;
}

}  // namespace

// Under wine /proc is there too, but it is the emulator's, not this program's.
bool CensusAvailable()
{
    return platform::PathSeparator() == u'/' && fs::exists("/proc/self/fd");
}

Census TakeCensus()
{
    Census census = {};
    if (!CensusAvailable()) return census;
    // The descriptor that lists the folder is itself counted; it is there in each census, so
    // comparisons are unaffected.
    census.descriptors = CountEntries("/proc/self/fd", "");
    const unsigned long self = platform::CurrentProcessId();
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string text = ReadStat(entry.path() / "stat");
        // The command name stands in parentheses and may hold spaces or a ')' itself, so the
        // fields are read after the last one. "42 (a) b) S 7" gives state S and parent 7.
        const std::size_t close = text.rfind(')');
        // Also skips a process that ended before its text could be read.
        if (close == std::string::npos) continue;
        std::istringstream fields(text.substr(close + 1));
        char state = 0;
        unsigned long parent = 0;
        fields >> state >> parent;
        if (parent != self) continue;
        ++census.children;
        if (state == 'Z') ++census.zombies;
    }
    char tag[32];
    // The process id is in hex, padded to eight digits: 4660 gives velmidi_00001234.
    std::snprintf(tag, sizeof tag, "velmidi_%08lx", self);
    census.names = CountEntries(PrivateFolder(), tag);
    return census;
}

std::string Describe(const Census& census)
{
    return "descriptors " + std::to_string(census.descriptors) + ", children " +
           std::to_string(census.children) + ", zombies " + std::to_string(census.zombies) + ", names " +
           std::to_string(census.names);
}

}  // namespace velmidi::testing
