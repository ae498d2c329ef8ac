#pragma once
// The song's title as players show it: the track name meta event (FF 03)
// of the first track, which a format 1 file uses for the whole song.

#include <cstdint>
#include <string>

namespace velmidi::gst {

// The text as stored (any code page); empty when the song has none or does not load.
std::string SongTitle(const std::uint8_t* bytes, std::uint32_t size);

}  // namespace velmidi::gst
