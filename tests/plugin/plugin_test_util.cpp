// The Timidi95.exe stand-in for the plug-in tests.
#include "plugin_test_util.h"

#include <chrono>
#include <fstream>
#include <thread>

namespace velmidi::testing {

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
