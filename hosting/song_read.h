#pragma once
// Reading a song file whole, as a host hands it to the plug-in.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace velmidi::host {

// The whole file, of at most mox::kMaxSongBytes. Throws HostError(SongUnreadable) naming the file and the
// reason.
std::vector<std::uint8_t> ReadSongFile(const std::filesystem::path& song);

}  // namespace velmidi::host
