#pragma once
// Reading a song file whole, as a host hands it to the plug-in.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace velmidi::host {

inline constexpr std::uint64_t kMaxSongBytes = 256u << 20;  // far beyond any real MIDI file

// The whole file. Throws HostError(SongUnreadable) naming the file and the reason.
std::vector<std::uint8_t> ReadSongFile(const std::filesystem::path& song);

}  // namespace velmidi::host
