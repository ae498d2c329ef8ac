#pragma once
// The songs a batch renders: the files named, and with -r every MIDI file in
// the folders named and their subfolders, each with the subfolder it is
// written into under -d, so the output keeps the songs' tree.

#include <filesystem>
#include <vector>

namespace velmidi::host {

struct BatchSong {
    std::filesystem::path song;
    std::filesystem::path subfolder;  // under the output folder; empty for a song named itself
};

// Files stay as given, in order; a folder's songs (.mid, .midi, .kar, .rmi,
// any case) follow in name order. Throws HostError(Usage) for a folder
// without recursive, and for a folder holding no song.
std::vector<BatchSong> CollectSongs(const std::vector<std::filesystem::path>& named, bool recursive);

}  // namespace velmidi::host
