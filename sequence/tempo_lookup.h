#pragma once
// The tempo map's growth and its tick-to-millisecond lookup, shared by the
// loader, the public TimeAtTick and the merge.

#include "sequence/sequence.h"

namespace velmidi::sequence::detail {

inline constexpr std::int32_t kTempoGrowth = 128;
inline constexpr std::uint32_t kSentinelTick = 0xFFFFFFFFu;

// Room for one more point; false when the array cannot grow (nothing changes).
bool ReserveTempoPoint(SmfSequence& seq);
// The pre-scan's way in: each tempo change goes behind the points already
// there, in the order the tracks are read (room reserved first), and one
// sort after the last track puts them in place. Found one by one, the places
// of n points cost n x n when later tracks keep putting theirs in front.
inline void AppendTempoPoint(SmfSequence& seq, std::uint32_t tempo, std::uint32_t tick)
{
    seq.tempoPoints[seq.tempoCount] = TempoPoint{tempo, tick, 0.0};
    ++seq.tempoCount;
}
// Strictly increasing ticks again, with the points AddTempoPoint would have
// made from the same changes in the same order: one point per tick, holding
// the tempo met last on it.
void SortTempoPoints(SmfSequence& seq);

// Milliseconds at tick as a 64-bit count: the whole value, before the 32-bit
// cut. Moves the cursor forward only, so ticks that never decrease walk the map
// once. Without a segment (tick FFFFFFFF, or a map without its sentinel) 0.
inline std::int64_t TimeAtTickWide(const TempoPoint* points, std::int32_t count, std::int32_t* cursor,
                                   std::uint32_t* lastTick, double scale, std::uint32_t tick)
{
    if (*lastTick > tick) *cursor = 0;
    *lastTick = tick;
    std::int32_t k = *cursor;
    while (k < count - 2 && points[k + 1].tick <= tick) ++k;
    *cursor = k;
    if (k + 1 >= count || points[k].tick > tick || points[k + 1].tick <= tick) return 0;
    const TempoPoint& p = points[k];
    double ms = (static_cast<double>(tick - p.tick) * static_cast<double>(p.tempo) + p.elapsed) * scale;
    // At most 2^32 ticks x 2^24 us x 1/1000: far inside the 64-bit range.
    return static_cast<std::int64_t>(ms);
}

}  // namespace velmidi::sequence::detail
