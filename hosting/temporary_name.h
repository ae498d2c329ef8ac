#pragma once
// The name a file is written under before it is renamed into place: hidden,
// beside the target, so that the rename stays on one file system. The name
// carries the writer's process id, so that the file of a writer that was
// killed (and could not clean up) is known as such by a later run.

#include <filesystem>

namespace velmidi::host {

// ".NAME.<pid>.<value>.tmp" for target NAME, pid being this process's id;
// value makes it unlikely to be taken.
std::filesystem::path HiddenTemporaryName(const std::filesystem::path& target, unsigned value);
// Removes, beside target, the files of exactly that pattern for target
// whose writer process no longer exists. Nothing else is ever touched: other
// names, other targets, live writers' files, links and folders stay.
void RemoveDeadWritersFiles(const std::filesystem::path& target);

}  // namespace velmidi::host
