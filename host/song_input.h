#pragma once
// A song as render takes it: a file, or a stream ("-" for stdin, a FIFO,
// /dev/stdin, <(...)). The renderer reopens the song by name, so a stream is
// copied into a private temporary file first, removed when the render ends.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "hosting/private_file.h"

namespace velmidi::host {

class SongInput {
public:
    // Reads the whole song. Throws HostError(SongUnreadable) naming it.
    explicit SongInput(const std::filesystem::path& song);
    SongInput(const SongInput&) = delete;
    SongInput& operator=(const SongInput&) = delete;

    std::vector<std::uint8_t> TakeBytes() { return std::move(bytes_); }
    // The name the renderer can open: the file itself, or the private copy.
    // Writes the copy on first use; throws HostError(OutputFailed) if it cannot.
    std::string RealFileName();

private:
    std::filesystem::path song_;
    std::vector<std::uint8_t> bytes_;
    PrivateFile copy_;  // empty until a stream is copied
    bool stream_ = false;
};

inline bool IsStdin(const std::filesystem::path& song)
{
    return song == "-";
}

}  // namespace velmidi::host
