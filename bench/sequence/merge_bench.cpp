// Load and merge of large generated songs: events per second and the peak
// heap one load and merge holds, per event, beyond the file itself.

#include <benchmark/benchmark.h>

#include "heap_meter.h"
#include "sequence/sequence.h"
#include "song_generator.h"

namespace velmidi::bench {
namespace {

constexpr std::uint32_t kSongEvents = 1000000;

void LoadAndMerge(benchmark::State& state, std::uint32_t tracks, Timing timing)
{
    const std::vector<std::uint8_t> song = MakeSong(tracks, kSongEvents, timing);
    std::size_t peak = 0;
    std::int32_t merged = 0;
    for (auto _ : state) {
        StartHeapPeak();
        {
            sequence::SmfSequence seq;
            if (!seq.Load(song.data(), static_cast<std::uint32_t>(song.size()))) {
                state.SkipWithError("song does not load");
                return;
            }
            seq.ResetEvents();
            seq.MergeTracks();
            merged = seq.eventCount;
            benchmark::DoNotOptimize(seq.events);
        }
        peak = HeapPeakBytes();
    }
    if (merged != static_cast<std::int32_t>(kSongEvents)) state.SkipWithError("merge lost events");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kSongEvents);
    state.counters["events_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSongEvents,
                                                        benchmark::Counter::kIsRate);
    state.counters["peak_heap_bytes_per_event"] = static_cast<double>(peak) / kSongEvents;
    state.counters["file_bytes_per_event"] = static_cast<double>(song.size()) / kSongEvents;
}

void BM_LoadMergeSingleTrack(benchmark::State& state)
{
    LoadAndMerge(state, 1, Timing::Together);
}
void BM_LoadMerge2000Tracks(benchmark::State& state)
{
    LoadAndMerge(state, 2000, Timing::Together);
}
// Tracks that pause at different ticks: their turns go through the winner tree.
void BM_LoadMerge2000TracksStaggered(benchmark::State& state)
{
    LoadAndMerge(state, 2000, Timing::Staggered);
}

BENCHMARK(BM_LoadMergeSingleTrack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMerge2000Tracks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMerge2000TracksStaggered)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmidi::bench
