#pragma once
// The meta events of one track, in order: the one walk over a track's bytes
// that the song's title and texts are read with.

#include <cstdint>

#include "sequence/sequence.h"

namespace velmidi::sequence::detail {

struct MetaEvent {
    std::uint8_t type;         // FF type: 01 text, 02 copyright, 03 track name, ...
    const std::uint8_t* data;  // inside the track's bytes
    std::uint32_t length;
    std::uint64_t tick = 0;  // the track's ticks up to the event, wider than the clock
};

// How far a walk goes: to the last text meta event, or over every meta event
// of the track (time signatures, tempo changes) for a host that shows them.
enum class MetaReach : std::uint8_t { Texts = 0, WholeTrack = 1 };

// Calls visit for each meta event until it returns false or the track's
// last text meta event (FF 01-0F) has been visited: other meta events past
// it are not, unless reach asks for the whole track.
// A damaged event ends the walk there, as it ends the track for the merge.
using MetaVisitor = bool (*)(const MetaEvent& meta, void* context);
void VisitMetaEvents(const TrackCursor& track, MetaVisitor visit, void* context,
                     MetaReach reach = MetaReach::Texts);

// The bytes of text with the padding editors leave (spaces, zeros) trimmed at both ends.
MetaEvent TrimmedText(const MetaEvent& meta);

}  // namespace velmidi::sequence::detail
