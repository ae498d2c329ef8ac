#pragma once
// The meta events of one track, in order: the walk over a track's bytes
// that the song's title, texts and other details are read with.

#include <cstdint>

#include "sequence/sequence.h"
#include "sequence/track_reader.h"

namespace velmidi::sequence::detail {

// How far a walk goes: to the last text meta event, or over every meta event
// of the track (time signatures, tempo changes) for a host that shows them.
enum class MetaReach : std::uint8_t { Texts = 0, WholeTrack = 1 };

// Calls visit for each meta event, its tick counted past the clock, until
// it returns false or the track's last text meta event (FF 01-0F) has been
// visited: other meta events past it are not, unless reach asks for the
// whole track.
using MetaVisitor = bool (*)(const MetaEvent& meta, void* context);
void VisitMetaEvents(const TrackCursor& track, MetaVisitor visit, void* context,
                     MetaReach reach = MetaReach::Texts);

// A reader of the track's bytes up to its last text meta event (or all of
// them): nothing past it holds a name, a notice or a marker.
inline TrackReader MetaReader(const TrackCursor& track, MetaReach reach = MetaReach::Texts)
{
    const bool whole = reach == MetaReach::WholeTrack || track.textEnd > track.length;
    return TrackReader(track.data, whole ? track.length : track.textEnd);
}

// The bytes of text with the padding editors leave (spaces, zeros) trimmed at both ends.
MetaEvent TrimmedText(const MetaEvent& meta);

}  // namespace velmidi::sequence::detail
