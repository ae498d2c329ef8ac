// Scratch folders and the Timidi95.exe stand-in for the plug-in tests.
#include "plugin_test_util.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <thread>

namespace velmidi::testing {

namespace {

std::string UniqueName()
{
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    return "velmidi_plugin_test_" + std::to_string(random()) + "_" + std::to_string(counter++);
}

}  // namespace

ScratchFolder::ScratchFolder()
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        path_ = std::filesystem::temp_directory_path() / UniqueName();
        std::error_code error;
        if (std::filesystem::create_directory(path_, error)) return;
    }
    path_.clear();
}

ScratchFolder::~ScratchFolder()
{
    std::error_code error;
    if (!path_.empty()) std::filesystem::remove_all(path_, error);
}

std::u16string ScratchFolder::Child(const std::string& name) const
{
    return (path_ / name).make_preferred().u16string();
}

bool InstallFakeTimidi95(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::copy_file(FAKE_TIMIDI95_PATH, folder / "Timidi95.exe", error);
    return !error;
}

std::vector<std::string> WaitForStartRecord(const std::filesystem::path& folder)
{
    // A bound for a loaded machine, not a speed expectation: the record
    // normally appears within milliseconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const std::filesystem::path record = folder / "started.txt";
    while (!std::filesystem::exists(record)) {
        if (std::chrono::steady_clock::now() > deadline) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::string> lines;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace velmidi::testing
