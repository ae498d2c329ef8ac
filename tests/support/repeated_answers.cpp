// Waiting for the twice-answering renderer's count files.
#include "support/repeated_answers.h"

#include <chrono>
#include <thread>

namespace velmidi::testing {

namespace fs = std::filesystem;

namespace {

// Polls the folder, counting the .answered files that have grown to the wanted size, until enough
// are there or the deadline passes.
std::size_t RenderersAt(const fs::path& folder, std::uintmax_t count)
{
    std::size_t done = 0;
    std::error_code error;
    // A folder that cannot be opened gives an empty loop and so a count of 0.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() != ".answered") continue;
        std::error_code sizeError;
        const std::uintmax_t size = fs::file_size(entry.path(), sizeError);
        // A file whose size cannot be read counts as not done and is tried again on the next poll.
        if (!sizeError && size >= count) ++done;
    }
    return done;
}

}  // namespace

bool WaitForRepeatedAnswers(const fs::path& folder, std::size_t renderers, std::uintmax_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (RenderersAt(folder, count) < renderers) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace velmidi::testing
