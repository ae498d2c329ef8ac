// Names for files written in place by a rename.
#include "host/temporary_name.h"

#include <string>

namespace velmidi::host {

std::filesystem::path HiddenTemporaryName(const std::filesystem::path& target, unsigned value)
{
    std::string name = ".";
    name += target.filename().string();
    name += '.';
    name += std::to_string(value);
    name += ".tmp";
    return name;
}

}  // namespace velmidi::host
