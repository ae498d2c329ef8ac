#pragma once
// A private folder for one test under the system's temporary folder, so
// tests running in parallel never share files and none are left behind.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velmidi::testing {

class ScratchFolder {
public:
    // A fresh, empty folder whose name starts with prefix; Path() is empty
    // when none could be made.
    explicit ScratchFolder(const std::string& prefix = "velmidi-test");
    ~ScratchFolder();  // removes it with everything in it
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // path / name as the plug-in writes paths: UTF-16, the platform's separators.
    std::u16string Child(const std::string& name) const;
    // A file of that name holding bytes (or text); its path.
    std::filesystem::path WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    std::filesystem::path WriteText(const std::string& name, const std::string& text) const;

private:
    std::filesystem::path path_;
};

}  // namespace velmidi::testing
