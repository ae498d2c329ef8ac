// Walking the folders of a recursive batch.
#include "host/song_tree.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>

#include "hosting/exit_codes.h"

namespace velmidi::host {
namespace {

// Turns files and folders into one list of songs, each paired with the subfolder its output goes
// into. CollectSongs takes the paths in order: one that is not a folder becomes a song whatever
// its extension, while a folder goes to SongsUnder, which walks it and keeps the regular files
// that IsSongName accepts. Extensions are compared in lower case, so A.MID counts. A refused
// folder throws, so the caller then gets no partial list.
bool IsSongName(const std::filesystem::path& file)
{
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".mid" || extension == ".midi" || extension == ".kar" || extension == ".rmi";
}

// A folder that cannot be read is passed over, as find does, rather than
// ending the walk: the songs that can be read are still rendered.
std::vector<BatchSong> SongsUnder(const std::filesystem::path& folder)
{
    std::vector<BatchSong> found;
    std::error_code error;
    const auto options = std::filesystem::directory_options::skip_permission_denied;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, options, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // The increment sets error afresh before the loop tests it, so a file whose type cannot be
        // read is only skipped.
        if (!it->is_regular_file(error) || !IsSongName(it->path())) continue;
        // With folder "music", music/a/b.mid gets the subfolder "a" and music/b.mid gets ".",
        // which is cleared below.
        found.push_back({it->path(), it->path().parent_path().lexically_relative(folder)});
    }
    // Directory iteration has no specified order; sorting makes the batch order repeatable.
    std::sort(found.begin(), found.end(),
              [](const BatchSong& a, const BatchSong& b) { return a.song < b.song; });
    for (BatchSong& song : found)
        if (song.subfolder == ".") song.subfolder.clear();
    return found;
}

}  // namespace

std::vector<BatchSong> CollectSongs(const std::vector<std::filesystem::path>& named, bool recursive)
{
    std::vector<BatchSong> songs;
    for (const auto& path : named) {
        std::error_code error;
        // A path that does not exist is no directory either, so it passes through here as a song.
        if (!std::filesystem::is_directory(path, error)) {
            songs.push_back({path, {}});
            continue;
        }
        if (!recursive)
            throw HostError(ExitCode::Usage, path.string() +
                                                 " is a folder; add -r to render the songs in it and its "
                                                 "subfolders, or name the songs.");
        const std::vector<BatchSong> under = SongsUnder(path);
        if (under.empty())
            throw HostError(
                ExitCode::Usage,
                path.string() + " holds no MIDI file (.mid, .midi, .kar, .rmi) in it or its subfolders.");
        songs.insert(songs.end(), under.begin(), under.end());
    }
    return songs;
}

}  // namespace velmidi::host
