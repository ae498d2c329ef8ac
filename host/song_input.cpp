// Songs read from a file or from a stream.
#include "host/song_input.h"

#include "host/song_read.h"

#include <iostream>
#include <iterator>
#include <system_error>

#include "host/exit_codes.h"
#include "host/song_facts.h"

namespace velmidi::host {
namespace {

std::vector<std::uint8_t> ReadStdin()
{
    std::cin.unsetf(std::ios::skipws);
    std::vector<std::uint8_t> bytes;
    for (std::istreambuf_iterator<char> in(std::cin), end; in != end; ++in) {
        bytes.push_back(static_cast<std::uint8_t>(*in));
        if (bytes.size() > kMaxSongBytes)
            throw HostError(ExitCode::NotMidi, "stdin holds far more than any MIDI file; is it a song?");
    }
    if (std::cin.bad())
        throw HostError(ExitCode::SongUnreadable, "reading the song from stdin failed part-way.");
    return bytes;
}

}  // namespace

SongInput::SongInput(const std::filesystem::path& song) : song_(song)
{
    std::error_code error;
    stream_ = IsStdin(song) ||
              (std::filesystem::exists(song, error) && !std::filesystem::is_regular_file(song, error) &&
               !std::filesystem::is_directory(song, error));
    bytes_ = IsStdin(song) ? ReadStdin() : ReadSongFile(song);
}

std::string SongInput::RealFileName()
{
    if (!stream_) return std::filesystem::absolute(song_).string();
    if (!copy_.Empty()) return copy_.Path().string();
    try {
        copy_ = MakePrivateFile(PrivateFileKind::SongCopy, bytes_.data(), bytes_.size());
    } catch (const HostError& e) {
        throw HostError(ExitCode::OutputFailed, "the song from " +
                                                    (IsStdin(song_) ? std::string("stdin") : song_.string()) +
                                                    " is copied for the renderer, but " + e.what());
    }
    return copy_.Path().string();
}

}  // namespace velmidi::host
