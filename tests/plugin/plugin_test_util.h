#pragma once
// Helpers of the plug-in tests: the Timidi95.exe stand-in copied into a
// scratch folder, and waiting for what that program records.

#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace velmidi::testing {

// Copies the test build's Timidi95.exe stand-in into folder.
bool InstallFakeTimidi95(const std::filesystem::path& folder);

// What the stand-in recorded in folder: its own path, then its arguments.
// Waits for the record up to a generous bound; empty when none came.
std::vector<std::string> WaitForStartRecord(const std::filesystem::path& folder);

}  // namespace velmidi::testing
