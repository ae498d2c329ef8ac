#pragma once
// Finding the loop a game song marks, from the merged list and the marker
// events the merge saw on the way.

#include <cstdint>

#include "sequence/sequence.h"

namespace velmidi::sequence::detail {

// Marker events are meta events and never reach the list: the tracks are
// read again for the ticks of the first "loopStart" and "loopEnd".
inline constexpr std::uint8_t kMetaMarker = 0x06;
inline constexpr std::uint32_t kNoMarkerTick = 0xFFFFFFFFu;

struct LoopMarkers {
    std::uint32_t startTick = kNoMarkerTick;
    std::uint32_t endTick = kNoMarkerTick;
};

// The earliest loop markers of every track.
LoopMarkers FindLoopMarkers(const TrackCursor* tracks, std::int32_t trackCount);

// The loop of the merged list (count events, the song ending at endTimeMs);
// markerStartMs and markerEndMs are the marker times, -1 when not marked.
SongLoop FindSongLoop(const SeqEvent* list, std::int32_t count, std::int32_t endTimeMs,
                      std::int32_t markerStartMs, std::int32_t markerEndMs);

}  // namespace velmidi::sequence::detail
