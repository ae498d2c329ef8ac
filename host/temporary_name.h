#pragma once
// The name a file is written under before it is renamed into place: hidden,
// beside the target, so that the rename stays on one file system.

#include <filesystem>

namespace velmidi::host {

// ".NAME.<value>.tmp" for target NAME; value makes it unlikely to be taken.
std::filesystem::path HiddenTemporaryName(const std::filesystem::path& target, unsigned value);

}  // namespace velmidi::host
