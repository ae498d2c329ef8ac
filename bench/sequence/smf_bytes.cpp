// The benchmarks' SMF writers and the side-by-side timing against a control.
#include "smf_bytes.h"

#include <chrono>
#include <cstdio>

#include "sequence/sequence.h"

namespace velmidi::bench {

// Builds SMF bytes by appending to a vector, and times the load and merge of a song against a
// control. The big-endian writers fill the fields of the chunk headers, while PutVarLen serves
// callers for the delta times inside a track. TimeAgainstControl runs LoadMergeSeconds on both
// songs in each iteration and compares the summed times.
void PutBE16(Bytes& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void PutBE32(Bytes& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Splits off seven bits at a time from the low end, then writes the groups in reverse with the top
// bit set on all but the last: 480 becomes 0x83 0x60. The value must be below 2^28, since the
// array holds four groups.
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
    // The extra 4 counts the end-of-track event appended after the track's own bytes, so callers
    // must not add one themselves.
    PutBE32(out, static_cast<std::uint32_t>(track.size() + 4));
    out.insert(out.end(), track.begin(), track.end());
    out.insert(out.end(), {0x00, 0xFF, 0x2F, 0x00});
}

Bytes SmfHeader(std::uint32_t trackCount)
{
    Bytes smf = {'M', 'T', 'h', 'd'};
    PutBE32(smf, 6);
    PutBE16(smf, 1);
    PutBE16(smf, trackCount);
    PutBE16(smf, 480);
    return smf;
}

double LoadMergeSeconds(const Bytes& song, std::int32_t wantCuts)
{
    const auto start = std::chrono::steady_clock::now();
    {
        // The sequence lives in an inner block so that its destructor runs before the clock is
        // read again and its cost is counted.
        sequence::SmfSequence seq;
        if (!seq.Load(song.data(), static_cast<std::uint32_t>(song.size()))) return -1.0;
        if (!seq.MergeTracks() || seq.cutCount < wantCuts) return -1.0;
        // Read as a host reads the record: every cut's time.
        std::int64_t times = 0;
        for (std::int32_t i = 0; i < seq.cutCount; ++i) times += seq.cuts[i].timeMs;
        // Without this the sum is unused, and the optimizer could drop the loop that reads the
        // cuts.
        benchmark::DoNotOptimize(times);
        benchmark::DoNotOptimize(seq.tempoPoints);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void TimeAgainstControl(benchmark::State& state, const Bytes& song, std::int32_t songCuts,
                        const Bytes& control, double target)
{
    double songSeconds = 0, controlSeconds = 0;
    for (auto _ : state) {
        const double c = LoadMergeSeconds(control);
        const double s = LoadMergeSeconds(song, songCuts);
        if (c < 0 || s < 0) {
            state.SkipWithError("a song does not load, or its cuts are not all recorded");
            return;
        }
        // Only the song's time is handed over, so the benchmark must be registered with
        // UseManualTime; the control's time reaches the report through the counters.
        state.SetIterationTime(s);
        songSeconds += s;
        controlSeconds += c;
    }
    const double ratio = songSeconds / controlSeconds;
    state.counters["control_ms"] = 1000.0 * controlSeconds / static_cast<double>(state.iterations());
    state.counters["x_control"] = ratio;
    state.counters["file_bytes"] = static_cast<double>(song.size());
    char label[64];
    std::snprintf(label, sizeof label, "target <= %gx control: %s", target,
                  ratio <= target ? "met" : "MISSED");
    state.SetLabel(label);
}

}  // namespace velmidi::bench
