#pragma once
// What inspect shows of a song's own details (its words, tempo map, time
// signatures, track names, programs, notes), as text for people and as
// fields of the JSON object for scripts.

#include <optional>
#include <string>

#include "hosting/song_details.h"
#include "hosting/song_facts.h"

namespace velmidi::host {

// The lines after the song's ports and path; details null when the plug-in offers none.
void PrintDetailsText(const SongFacts& facts, const std::optional<SongDetailFacts>& details);
// The fields, each ",\"name\":value", for the end of the song's object.
std::string DetailsJson(const SongFacts& facts, const std::optional<SongDetailFacts>& details);

}  // namespace velmidi::host
