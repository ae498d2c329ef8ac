// Private temporary folders of the tests.
#include "support/scratch_folder.h"

#include <atomic>
#include <fstream>
#include <random>

#include "platform/platform.h"

namespace velmidi::testing {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder(const std::string& prefix)
{
    // The process id and a serial keep parallel tests apart; the random part
    // keeps a folder left by a killed run from being taken over.
    static std::atomic<unsigned> serial{0};
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        path_ = fs::temp_directory_path() / (prefix + "-" + std::to_string(platform::CurrentProcessId()) +
                                             "-" + std::to_string(serial++) + "-" + std::to_string(random()));
        std::error_code error;
        if (fs::create_directories(path_, error)) return;
    }
    path_.clear();
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
}

std::u16string ScratchFolder::Child(const std::string& name) const
{
    return (path_ / name).make_preferred().u16string();
}

fs::path ScratchFolder::WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const
{
    const fs::path file = path_ / name;
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file;
}

fs::path ScratchFolder::WriteText(const std::string& name, const std::string& text) const
{
    const fs::path file = path_ / name;
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

}  // namespace velmidi::testing
