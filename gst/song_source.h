#pragma once
// Where the renderer reads the song from: the file upstream reads, when it
// is a local file holding exactly the gathered bytes, or else nothing (the
// decoder then writes a temporary file).

#include <gst/gst.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velmidi::gst {

struct SongSource {
    std::string realFileName;  // the local file; empty when the bytes came from elsewhere
    std::string displayName;   // for messages: the file, the URI, or "the MIDI stream"
};

// Asks upstream of sinkPad for its URI.
SongSource FindSongSource(GstPad* sinkPad, const std::vector<std::uint8_t>& bytes);

}  // namespace velmidi::gst
