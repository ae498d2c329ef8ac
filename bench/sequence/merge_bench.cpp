// Load and merge of large generated songs, for 1 to 10,000 tracks: events
// per second warm (the same process again and again, the allocator's memory
// already in hand) and cold (the first load and merge of a fresh process,
// as every Open and every renderer runs it), and the peak heap one load and
// merge holds, per event, beyond the file itself.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cold_run.h"
#include "heap_meter.h"
#include "sequence/sequence.h"
#include "song_generator.h"

namespace velmidi::bench {
namespace {

constexpr std::uint32_t kSongEvents = 1000000;

// One load and merge with the sequence's whole life, as Open pays it.
std::int32_t LoadMergeOnce(const std::vector<std::uint8_t>& song)
{
    sequence::SmfSequence seq;
    if (!seq.Load(song.data(), static_cast<std::uint32_t>(song.size()))) return -1;
    seq.MergeTracks();
    benchmark::DoNotOptimize(seq.events);
    return seq.eventCount;
}

void Rates(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kSongEvents);
    state.counters["events_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSongEvents,
                                                        benchmark::Counter::kIsRate);
}

void Warm(benchmark::State& state, Timing timing)
{
    const auto tracks = static_cast<std::uint32_t>(state.range(0));
    const std::vector<std::uint8_t> song = MakeSong(tracks, kSongEvents, timing);
    std::size_t peak = 0;
    std::int32_t merged = 0;
    for (auto _ : state) {
        StartHeapPeak();
        merged = LoadMergeOnce(song);
        peak = HeapPeakBytes();
    }
    if (merged != static_cast<std::int32_t>(kSongEvents)) state.SkipWithError("merge lost events");
    Rates(state);
    state.counters["peak_heap_bytes_per_event"] = static_cast<double>(peak) / kSongEvents;
    state.counters["file_bytes_per_event"] = static_cast<double>(song.size()) / kSongEvents;
}

// Each iteration starts this program afresh for one load and merge, and
// counts only the time that child measured around it.
void Cold(benchmark::State& state, Timing timing)
{
    const auto tracks = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) {
        double seconds = 0;
        if (!RunColdChild(tracks, timing == Timing::Staggered, &seconds)) {
            state.SkipWithError("the cold child failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    Rates(state);
}

void BM_Warm(benchmark::State& state)
{
    Warm(state, Timing::Together);
}
void BM_WarmStaggered(benchmark::State& state)
{
    Warm(state, Timing::Staggered);
}
void BM_Cold(benchmark::State& state)
{
    Cold(state, Timing::Together);
}
void BM_ColdStaggered(benchmark::State& state)
{
    Cold(state, Timing::Staggered);
}

BENCHMARK(BM_Warm)->Arg(1)->Arg(16)->Arg(256)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
// Tracks that pause at different ticks: few pause at one tick together as a
// run, so most of their turns wait in the winner tree, whatever the count.
BENCHMARK(BM_WarmStaggered)->Arg(16)->Arg(256)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cold)->Arg(1)->Arg(16)->Arg(256)->Arg(2000)->Arg(10000)->UseManualTime()->Iterations(15)->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_ColdStaggered)
    ->Arg(16)
    ->Arg(256)
    ->Arg(2000)
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The child's side: make the song, time its first load and merge, write the
// seconds to the file named. The song is made first, as a host reads the
// file before Open; only the load and merge are timed.
int ColdChildMain(std::uint32_t tracks, bool staggered, const char* resultPath)
{
    const std::vector<std::uint8_t> song =
        MakeSong(tracks, kSongEvents, staggered ? Timing::Staggered : Timing::Together);
    const auto start = std::chrono::steady_clock::now();
    const std::int32_t merged = LoadMergeOnce(song);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (merged != static_cast<std::int32_t>(kSongEvents)) return 1;
    std::FILE* out = std::fopen(resultPath, "w");
    if (out == nullptr) return 1;
    std::fprintf(out, "%.9f\n", seconds);
    return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace velmidi::bench
