#pragma once
// Files of one run that nobody else may read: created new (never an existing
// name) in the temporary folder ($TMPDIR, else /tmp), mode 600.

#include <cstddef>
#include <filesystem>
#include <string>

namespace velmidi::host {

// PREFIX<random>SUFFIX holding data; throws HostError(OutputFailed) naming
// the folder when no such file can be made.
std::filesystem::path MakePrivateFile(const std::string& prefix, const std::string& suffix, const void* data,
                                      std::size_t sizeBytes);
void RemovePrivateFile(const std::filesystem::path& path);  // nothing for an empty path

}  // namespace velmidi::host
