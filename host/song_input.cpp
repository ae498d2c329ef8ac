// Songs read from a file or from a stream.
#include "host/song_input.h"

#include "hosting/song_read.h"

#include <system_error>

#include "host/stream_handle.h"
#include "hosting/exit_codes.h"
#include "hosting/interrupt.h"
#include "hosting/text_utf.h"
#include "mox/velmidi.h"

namespace velmidi::host {
namespace {

// Gets a whole song into memory and gives the renderer a name it can open. The constructor decides
// once between a file, left to ReadSongFile, and a stream, which ReadStream drains piece by piece.
// RealFileName returns a file's absolute path, or writes a stream's bytes to a private copy and
// returns the same copy on later calls. For a stream its first call must come before TakeBytes,
// which moves out the bytes the copy is made from.
[[noreturn]] void StoppedWhileReading()
{
    throw HostError(InterruptCode(), "interrupted while waiting for the song; nothing was written.");
}

std::string StreamName(const std::filesystem::path& song)
{
    return IsStdin(song) ? std::string("stdin") : song.string();
}

// Stdin, a FIFO or a device, read to its end; every wait ends at Ctrl-C or SIGTERM.
std::vector<std::uint8_t> ReadStream(const std::filesystem::path& song)
{
    platform::StreamResult opened = platform::StreamResult::Done;
    // For stdin, opened keeps its initial Done. For a named stream, Stopped is checked before the
    // null handle, so an interrupted open is not blamed on permissions.
    StreamHandle stream(IsStdin(song) ? platform::OpenStandardStream(0)
                                      : platform::OpenStream(ToUtf16(song.string()).c_str(), false, &opened));
    if (opened == platform::StreamResult::Stopped) StoppedWhileReading();
    if (stream == nullptr)
        throw HostError(ExitCode::SongUnreadable,
                        "cannot read " + StreamName(song) + "; check that you may read it (permissions).");
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> piece(std::size_t{1} << 16);
    for (;;) {
        std::size_t got = 0;
        const platform::StreamResult result =
            platform::ReadStream(stream.get(), piece.data(), piece.size(), &got);
        if (result == platform::StreamResult::End) break;
        if (result == platform::StreamResult::Stopped) StoppedWhileReading();
        if (result != platform::StreamResult::Done)
            throw HostError(ExitCode::SongUnreadable,
                            "reading the song from " + StreamName(song) + " failed part-way.");
        bytes.insert(bytes.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
        // Checked after every piece, since a stream does not tell its size ahead: an endless
        // device is given up soon after the limit instead of filling memory.
        if (bytes.size() > mox::kMaxSongBytes)
            throw HostError(ExitCode::NotMidi,
                            StreamName(song) + " holds far more than any MIDI file; is it a song?");
    }
    return bytes;
}

}  // namespace

SongInput::SongInput(const std::filesystem::path& song) : song_(song)
{
    std::error_code error;
    // A missing name and a folder both count as files here, so ReadSongFile refuses them with its
    // own messages.
    stream_ = IsStdin(song) ||
              (std::filesystem::exists(song, error) && !std::filesystem::is_regular_file(song, error) &&
               !std::filesystem::is_directory(song, error));
    bytes_ = stream_ ? ReadStream(song) : ReadSongFile(song);
}

std::string SongInput::RealFileName()
{
    if (!stream_) return std::filesystem::absolute(song_).string();
    if (!copy_.Empty()) return copy_.Path().string();
    try {
        copy_ = MakePrivateFile(PrivateFileKind::SongCopy, bytes_.data(), bytes_.size());
    } catch (const HostError& e) {
        // The code of the inner error is replaced by OutputFailed, because the song itself was
        // read and only its copy failed; the inner text is kept as the cause.
        throw HostError(ExitCode::OutputFailed, "the song from " +
                                                    (IsStdin(song_) ? std::string("stdin") : song_.string()) +
                                                    " is copied for the renderer, but " + e.what());
    }
    return copy_.Path().string();
}

}  // namespace velmidi::host
