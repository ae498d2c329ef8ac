// A long tempo map with tempo events put in front of it by many later
// tracks: track 0 holds 400,000 tempo changes two ticks apart, and each of
// 65,534 further tracks one tempo change between two of the early ones, so
// every one lands ahead of most of the map (4 MB in all). The control is the
// same file with the later tracks' tempo events turned into text events of
// the same size: the same long map, built in order. Target: the song loads
// and merges within 3x of the control's time.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "sequence/sequence.h"

namespace velmidi::bench {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kMapPoints = 400000;
constexpr std::uint32_t kFrontTracks = 65534;
constexpr double kTargetRatio = 3.0;

void PutBE32(Bytes& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void PutVarLen(Bytes& out, std::uint32_t v)
{
    std::uint8_t bytes[4];
    int n = 0;
    do {
        bytes[n++] = static_cast<std::uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v != 0);
    while (n > 1) out.push_back(static_cast<std::uint8_t>(bytes[--n] | 0x80));
    out.push_back(bytes[0]);
}

// A tempo event, or a text event of the same three-byte size in its place.
void PutTempo(Bytes& out, std::uint32_t delta, std::uint32_t tempo, bool tempoEvents)
{
    PutVarLen(out, delta);
    out.insert(out.end(), {0xFF, static_cast<std::uint8_t>(tempoEvents ? 0x51 : 0x01), 0x03});
    out.insert(out.end(), {static_cast<std::uint8_t>(tempo >> 16), static_cast<std::uint8_t>(tempo >> 8),
                           static_cast<std::uint8_t>(tempo)});
}

void PutTrack(Bytes& out, const Bytes& track)
{
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    PutBE32(out, static_cast<std::uint32_t>(track.size() + 4));
    out.insert(out.end(), track.begin(), track.end());
    out.insert(out.end(), {0x00, 0xFF, 0x2F, 0x00});
}

Bytes TempoInFrontSong(bool inFront)
{
    const std::uint32_t tracks = 1 + kFrontTracks;
    // Format 1, division 480.
    Bytes smf = {'M', 'T', 'h', 'd'};
    PutBE32(smf, 6);
    PutBE32(smf, 1u << 16 | tracks);
    smf.push_back(0x01);
    smf.push_back(0xE0);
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

// Seconds for one load and merge with the sequence's whole life; negative
// when the song does not load.
double LoadMergeSeconds(const Bytes& song)
{
    const auto start = std::chrono::steady_clock::now();
    {
        sequence::SmfSequence seq;
        if (!seq.Load(song.data(), static_cast<std::uint32_t>(song.size()))) return -1.0;
        seq.ResetEvents();
        seq.MergeTracks();
        benchmark::DoNotOptimize(seq.tempoPoints);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The time is the tempo song's; each iteration times the control beside it,
// so that the ratio compares the two under the same load of the machine.
void BM_TempoEventsInFrontOfALongMap(benchmark::State& state)
{
    const Bytes song = TempoInFrontSong(true);
    const Bytes control = TempoInFrontSong(false);
    double songSeconds = 0, controlSeconds = 0;
    for (auto _ : state) {
        const double c = LoadMergeSeconds(control);
        const double s = LoadMergeSeconds(song);
        if (c < 0 || s < 0) {
            state.SkipWithError("a song does not load");
            return;
        }
        state.SetIterationTime(s);
        songSeconds += s;
        controlSeconds += c;
    }
    const double ratio = songSeconds / controlSeconds;
    state.counters["control_ms"] = 1000.0 * controlSeconds / static_cast<double>(state.iterations());
    state.counters["x_control"] = ratio;
    state.counters["file_bytes"] = static_cast<double>(song.size());
    state.SetLabel(ratio <= kTargetRatio ? "target <= 3x control: met" : "target <= 3x control: MISSED");
}
BENCHMARK(BM_TempoEventsInFrontOfALongMap)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmidi::bench
