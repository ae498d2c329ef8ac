#pragma once
// The tags velmididec sends with the audio: the song's title and, as a
// comment, the path the plug-in took (direct, or split into ports).

#include <gst/gst.h>

#include <string>

namespace velmidi::gst {

// A new tag list (the caller owns it). title in any code page: text that is
// not UTF-8 is read as Latin-1, as most MIDI editors wrote it.
GstTagList* SongTags(const std::string& title, const std::string& pathTaken);

}  // namespace velmidi::gst
