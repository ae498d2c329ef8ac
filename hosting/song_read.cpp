// Reading a song file whole.
#include "hosting/song_read.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "hosting/exit_codes.h"
#include "mox/velmidi.h"

namespace velmidi::host {

std::vector<std::uint8_t> ReadSongFile(const std::filesystem::path& song)
{
    std::error_code error;
    const auto status = std::filesystem::status(song, error);
    if (!std::filesystem::exists(status))
        throw HostError(ExitCode::SongUnreadable,
                        song.string() + ": no such file; check the name and the folder.");
    if (std::filesystem::is_directory(status))
        throw HostError(ExitCode::SongUnreadable, song.string() + " is a folder, not a MIDI file.");
    const auto size = std::filesystem::file_size(song, error);
    if (!error && size > mox::kMaxSongBytes)
        throw HostError(ExitCode::NotMidi, song.string() + " is " + std::to_string(size >> 20) +
                                               " MB, far too large to be a MIDI file.");
    std::ifstream in(song, std::ios::binary);
    if (!in)
        throw HostError(ExitCode::SongUnreadable,
                        "cannot read " + song.string() + "; check that you may read it (permissions).");
    std::vector<std::uint8_t> bytes;
    if (!error) {
        // One read of the size the folder gives: a byte-wise copy costs more
        // than the whole load and merge of a long song.
        bytes.resize(static_cast<std::size_t>(size));
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        if (in.eof()) in.clear(in.rdstate() & std::ios::badbit);
    }
    // Whatever lies beyond that size (a file still growing, or no size known).
    bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) throw HostError(ExitCode::SongUnreadable, "reading " + song.string() + " failed part-way.");
    return bytes;
}

}  // namespace velmidi::host
