// The cut record of a song with many damaged tracks beside a long tempo map:
// 64,000 tracks, each ended by a stray byte at its own tick, and a track of
// 1,000,000 tempo changes (9 MB in all). The control is the same file with
// each stray byte turned into a note-off of the same size, so nothing is
// cut. Target: the damaged song loads, merges and keeps its record within
// 1.2x of the control's time, as inspect and Open pay it.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "smf_bytes.h"

namespace velmidi::bench {
namespace {

constexpr std::uint32_t kTempoChanges = 1000000;
constexpr std::uint32_t kDamagedTracks = 64000;
constexpr double kTargetRatio = 1.2;

Bytes DamagedTracksSong(bool damaged)
{
    Bytes smf = SmfHeader(1 + kDamagedTracks);
    Bytes track;
    for (std::uint32_t i = 0; i < kTempoChanges; ++i) {
        PutVarLen(track, i == 0 ? 0 : 1);
        const std::uint32_t tempo = 400000 + i % 1000;
        track.insert(track.end(), {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(tempo >> 16),
                                   static_cast<std::uint8_t>(tempo >> 8), static_cast<std::uint8_t>(tempo)});
    }
    PutTrack(smf, track);
    for (std::uint32_t j = 0; j < kDamagedTracks; ++j) {
        track.clear();
        // Each track's note, and so its cut, at its own place in the map.
        PutVarLen(track, (j * 7919u) % kTempoChanges);
        const std::uint8_t channel = static_cast<std::uint8_t>(j % 16);
        track.insert(track.end(), {static_cast<std::uint8_t>(0x90 | channel), 60, 100, 0x10});
        // A stray real-time byte where the control has its running-status note-off.
        if (damaged) {
            track.insert(track.end(), {0xF8, 0x00});
        } else {
            track.insert(track.end(), {60, 0x00});
        }
        PutTrack(smf, track);
    }
    return smf;
}

void BM_DamagedTracksBesideALongTempoMap(benchmark::State& state)
{
    TimeAgainstControl(state, DamagedTracksSong(true), static_cast<std::int32_t>(kDamagedTracks),
                       DamagedTracksSong(false), kTargetRatio);
}
BENCHMARK(BM_DamagedTracksBesideALongTempoMap)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmidi::bench
