#pragma once
// Helpers of the plug-in tests: a private temporary folder, the Timidi95.exe
// stand-in copied into it, and waiting for what that program records.

#include <filesystem>
#include <string>
#include <vector>

namespace velmidi::testing {

// A folder of its own under the system's temporary folder, removed with
// everything in it at the end of the scope.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // path / name as the plug-in writes paths: UTF-16, the platform's separators.
    std::u16string Child(const std::string& name) const;

private:
    std::filesystem::path path_;
};

// Copies the test build's Timidi95.exe stand-in into folder.
bool InstallFakeTimidi95(const std::filesystem::path& folder);

// What the stand-in recorded in folder: its own path, then its arguments.
// Waits for the record up to a generous bound; empty when none came.
std::vector<std::string> WaitForStartRecord(const std::filesystem::path& folder);

}  // namespace velmidi::testing
