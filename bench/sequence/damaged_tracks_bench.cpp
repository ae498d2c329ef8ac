// The cut record of a song with many damaged tracks beside a long tempo map:
// 64,000 tracks, each ended by a stray byte at its own tick, and a track of
// 1,000,000 tempo changes (9 MB in all). The control is the same file with
// each stray byte turned into a note-off of the same size, so nothing is
// cut. Target: the damaged song loads, merges and keeps its record within
// 1.2x of the control's time, as inspect and Open pay it.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "sequence/sequence.h"

namespace velmidi::bench {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kTempoChanges = 1000000;
constexpr std::uint32_t kDamagedTracks = 64000;
constexpr double kTargetRatio = 1.2;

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

void PutTrack(Bytes& out, const Bytes& track)
{
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    PutBE32(out, static_cast<std::uint32_t>(track.size() + 4));
    out.insert(out.end(), track.begin(), track.end());
    out.insert(out.end(), {0x00, 0xFF, 0x2F, 0x00});
}

Bytes DamagedTracksSong(bool damaged)
{
    Bytes smf = {'M', 'T', 'h', 'd'};
    PutBE32(smf, 6);
    PutBE32(smf, 1u << 16 | (1 + kDamagedTracks));
    smf.push_back(0x01);
    smf.push_back(0xE0);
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

// Seconds for one load and merge, with the record's cuts read as a host
// reads them; negative when the song does not load or the record is wrong.
double LoadMergeSeconds(const Bytes& song, std::int32_t wantCuts)
{
    const auto start = std::chrono::steady_clock::now();
    {
        sequence::SmfSequence seq;
        if (!seq.Load(song.data(), static_cast<std::uint32_t>(song.size()))) return -1.0;
        if (!seq.MergeTracks() || seq.cutCount < wantCuts) return -1.0;
        std::int64_t lastTime = 0;
        for (std::int32_t i = 0; i < seq.cutCount; ++i) lastTime += seq.cuts[i].timeMs;
        benchmark::DoNotOptimize(lastTime);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The time is the damaged song's; each iteration times the control beside
// it, so that the ratio compares the two under the same load of the machine.
void BM_DamagedTracksBesideALongTempoMap(benchmark::State& state)
{
    const Bytes song = DamagedTracksSong(true);
    const Bytes control = DamagedTracksSong(false);
    double songSeconds = 0, controlSeconds = 0;
    for (auto _ : state) {
        const double c = LoadMergeSeconds(control, 0);
        const double s = LoadMergeSeconds(song, static_cast<std::int32_t>(kDamagedTracks));
        if (c < 0 || s < 0) {
            state.SkipWithError("a song does not load, or its cuts are not all recorded");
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
    state.SetLabel(ratio <= kTargetRatio ? "target <= 1.2x control: met" : "target <= 1.2x control: MISSED");
}
BENCHMARK(BM_DamagedTracksBesideALongTempoMap)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmidi::bench
