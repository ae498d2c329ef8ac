// Names for files written in place by a rename, and the clean-up of those a
// killed writer left.
#include "hosting/temporary_name.h"

#include <cstdint>
#include <string>
#include <system_error>

#include "platform/platform.h"

namespace velmidi::host {
namespace {

bool AllDigits(const std::string& text)
{
    if (text.empty() || text.size() > 10) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The writer's process id of a name of our pattern for target, or 0.
std::uint32_t WriterOf(const std::string& name, const std::string& target)
{
    const std::string head = "." + target + ".";
    const std::string tail = ".tmp";
    if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return 0;
    const std::string middle = name.substr(head.size(), name.size() - head.size() - tail.size());
    const std::size_t dot = middle.find('.');
    if (dot == std::string::npos || !AllDigits(middle.substr(0, dot)) || !AllDigits(middle.substr(dot + 1)))
        return 0;
    const unsigned long long pid = std::stoull(middle.substr(0, dot));
    return pid > 0 && pid <= 0x7FFFFFFFu ? static_cast<std::uint32_t>(pid) : 0;
}

}  // namespace

std::filesystem::path HiddenTemporaryName(const std::filesystem::path& target, unsigned value)
{
    std::string name = ".";
    name += target.filename().string();
    name += '.';
    name += std::to_string(platform::CurrentProcessId());
    name += '.';
    name += std::to_string(value);
    name += ".tmp";
    return name;
}

void RemoveDeadWritersFiles(const std::filesystem::path& target)
{
    std::error_code error;
    const auto folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    const std::string targetName = target.filename().string();
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return;
    for (const auto& entry : entries) {
        const std::uint32_t writer = WriterOf(entry.path().filename().string(), targetName);
        // A live process with that id may be the writer, or have taken its id:
        // either way the file stays.
        if (writer == 0 || writer == platform::CurrentProcessId() || platform::ProcessExists(writer))
            continue;
        if (!entry.is_regular_file(error) || entry.is_symlink(error)) continue;
        std::filesystem::remove(entry.path(), error);
    }
}

}  // namespace velmidi::host
