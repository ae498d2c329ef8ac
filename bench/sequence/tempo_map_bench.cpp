// A long tempo map with tempo events put in front of it by many later
// tracks: track 0 holds 400,000 tempo changes two ticks apart, and each of
// 65,534 further tracks one tempo change between two of the early ones, so
// every one lands ahead of most of the map (4 MB in all). The control is the
// same file with the later tracks' tempo events turned into text events of
// the same size: the same long map, built in order. Target: the song loads
// and merges within 3x of the control's time.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "smf_bytes.h"

namespace velmidi::bench {
namespace {

constexpr std::uint32_t kMapPoints = 400000;
constexpr std::uint32_t kFrontTracks = 65534;
constexpr double kTargetRatio = 3.0;

// A tempo event, or a text event of the same three-byte size in its place.
void PutTempo(Bytes& out, std::uint32_t delta, std::uint32_t tempo, bool tempoEvents)
{
    PutVarLen(out, delta);
    out.insert(out.end(), {0xFF, static_cast<std::uint8_t>(tempoEvents ? 0x51 : 0x01), 0x03});
    out.insert(out.end(), {static_cast<std::uint8_t>(tempo >> 16), static_cast<std::uint8_t>(tempo >> 8),
                           static_cast<std::uint8_t>(tempo)});
}

Bytes TempoInFrontSong(bool inFront)
{
    const std::uint32_t tracks = 1 + kFrontTracks;
    // Format 1, division 480.
    Bytes smf = SmfHeader(tracks);
    Bytes track;
    for (std::uint32_t i = 0; i < kMapPoints; ++i) PutTempo(track, i == 0 ? 0 : 2, 400000 + i % 1000, true);
    PutTrack(smf, track);
    for (std::uint32_t j = 0; j < kFrontTracks; ++j) {
        track.clear();
        PutTempo(track, 2 * j + 1, 300000 + j % 1000, inFront);
        PutTrack(smf, track);
    }
    return smf;
}

void BM_TempoEventsInFrontOfALongMap(benchmark::State& state)
{
    TimeAgainstControl(state, TempoInFrontSong(true), 0, TempoInFrontSong(false), kTargetRatio);
}
BENCHMARK(BM_TempoEventsInFrontOfALongMap)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmidi::bench
