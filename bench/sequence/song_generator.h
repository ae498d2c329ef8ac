#pragma once
// Large generated songs for the benchmarks, written straight as SMF bytes.

#include <cstdint>
#include <vector>

namespace velmidi::bench {

enum class Timing : bool {
    Together,   // every track plays at the same ticks
    Staggered,  // each track at its own offset and pace, so the tracks' ticks interleave
};

// A format-1 song of `events` channel events spread evenly over `tracks`
// tracks (division 480, one tempo event): notes two at a time with running
// status and volume changes, so a many-track song changes track after every
// second event.
std::vector<std::uint8_t> MakeSong(std::uint32_t tracks, std::uint32_t events,
                                   Timing timing = Timing::Together);

}  // namespace velmidi::bench
