// Songs read from a file or from a stream.
#include "host/song_input.h"

#include <iostream>
#include <iterator>
#include <random>
#include <system_error>

#include "host/exit_codes.h"
#include "host/song_census.h"
#include "host/text_utf.h"
#include "platform/platform.h"

namespace velmidi::host {
namespace {

constexpr std::uint32_t kFolderUnits = 4096;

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

std::filesystem::path TemporaryFolder()
{
    char16_t folder[kFolderUnits];
    const std::uint32_t length = platform::TempFolder(folder, kFolderUnits);
    if (length == 0 || length >= kFolderUnits) return "/tmp";
    return ToUtf8(folder);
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

SongInput::~SongInput()
{
    if (!copy_.empty()) platform::DeleteFile(ToUtf16(copy_.string()).c_str());
}

std::string SongInput::RealFileName()
{
    if (!stream_) return std::filesystem::absolute(song_).string();
    if (!copy_.empty()) return copy_.string();
    // Created new, readable by this user alone; a name taken is tried again.
    std::random_device random;
    const std::filesystem::path folder = TemporaryFolder();
    for (int attempt = 0; attempt < 16; ++attempt) {
        const auto candidate = folder / ("velmidi-song-" + std::to_string(random()) + ".mid");
        const auto result =
            platform::WriteNewFile(ToUtf16(candidate.string()).c_str(), bytes_.data(), bytes_.size());
        if (result == platform::NewFileResult::Written) {
            copy_ = candidate;
            return copy_.string();
        }
        if (result == platform::NewFileResult::Failed) {
            platform::DeleteFile(ToUtf16(candidate.string()).c_str());
            break;
        }
    }
    throw HostError(ExitCode::OutputFailed, "cannot copy the song from " +
                                                (IsStdin(song_) ? std::string("stdin") : song_.string()) +
                                                " into the temporary folder " + folder.string() +
                                                " for the renderer; set TMPDIR to a writable folder.");
}

}  // namespace velmidi::host
