#pragma once
// SMF bytes for the benchmarks' generated songs, and the timing of a song
// against a control of the same size, taken side by side so that the ratio
// compares the two under the same load of the machine.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace velmidi::bench {

using Bytes = std::vector<std::uint8_t>;

void PutBE16(Bytes& out, std::uint32_t v);
void PutBE32(Bytes& out, std::uint32_t v);
void PutVarLen(Bytes& out, std::uint32_t v);
// An MTrk chunk around track, with an end of track behind it.
void PutTrack(Bytes& out, const Bytes& track);
// "MThd" of format 1, division 480, with trackCount tracks.
Bytes SmfHeader(std::uint32_t trackCount);

// Seconds for one load and merge with the sequence's whole life, as Open
// pays it; negative when the song does not load, or keeps fewer than
// wantCuts cuts in its record.
double LoadMergeSeconds(const Bytes& song, std::int32_t wantCuts = 0);

// Times song against control, one of each an iteration: the time shown is
// the song's, with the control's and the ratio as counters, and a label
// saying whether the ratio is within target.
void TimeAgainstControl(benchmark::State& state, const Bytes& song, std::int32_t songCuts,
                        const Bytes& control, double target);

}  // namespace velmidi::bench
