#pragma once
// A busy song of one to eight ports for the start-up benchmarks, written in
// memory: a GS reset, then on every port eight parts (chords, arpeggios,
// melodies, bass and drums) of General MIDI instruments, as a dense
// arrangement would have. Each port plays its own programs, so a renderer
// per port loads samples of its own.

#include <cstdint>
#include <vector>

namespace velmidi::bench {

std::vector<std::uint8_t> BusySong(int ports, int bars);

}  // namespace velmidi::bench
