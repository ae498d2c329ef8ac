#pragma once
// The tags velmididec sends with the audio: the song's title, copyright
// notice and text (as its description), velmidi as the encoder and, as a
// comment, the path the plug-in took (direct, or split into ports).

#include <gst/gst.h>

#include <string>

#include "hosting/song_facts.h"

namespace velmidi::gst {

// A new tag list (the caller owns it); facts null when the module describes
// nothing. Words that are not UTF-8 are read as Latin-1.
GstTagList* SongTags(const host::SongFacts* facts, const std::string& pathTaken);

}  // namespace velmidi::gst
