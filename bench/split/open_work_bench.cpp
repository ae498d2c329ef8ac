// Open's own work on a long four-port song, without the renderers: load,
// merge, census, per-port lists and the per-port files, in Open's order.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "split/split.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kPorts = 4;
constexpr int kEventsPerPort = 250000;  // one million in all

void PutBE32(Bytes& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// One track per port: note-on/note-off pairs one tick apart on four
// channels, with a master volume message every 1000 events to be copied.
Bytes FourPortSong()
{
    Bytes smf = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, kPorts, 0x01, 0xE0};
    for (int port = 0; port < kPorts; ++port) {
        Bytes track = {0x00, 0xFF, 0x21, 0x01, static_cast<std::uint8_t>(port)};
        for (int i = 0; i < kEventsPerPort; ++i) {
            const std::uint8_t channel = static_cast<std::uint8_t>(i % 4);
            const std::uint8_t key = static_cast<std::uint8_t>(48 + (i / 2) % 24);
            if (i % 1000 == 999) {
                track.insert(track.end(), {0x00, 0xF0, 0x07, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x64, 0xF7});
            } else if (i % 2 == 0) {
                track.insert(track.end(), {0x01, static_cast<std::uint8_t>(0x90 | channel), key, 100});
            } else {
                track.insert(track.end(), {0x01, static_cast<std::uint8_t>(0x80 | channel), key, 0});
            }
        }
        track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
        smf.insert(smf.end(), {'M', 'T', 'r', 'k'});
        PutBE32(smf, static_cast<std::uint32_t>(track.size()));
        smf.insert(smf.end(), track.begin(), track.end());
    }
    return smf;
}

// What a split Open does up to the renderers, step for step: the plan, the
// sweep of files abandoned in the folder, then for each slot in turn its
// file with its lock, written just where its renderer would be started, then
// the plan freed. names[k] is empty when slot k has no file.
bool SplitWithoutRenderers(const velmidi::split::OpenContext& context, velmidi::split::PortCensus& census,
                           char16_t (&names)[velmidi::split::kPortCount][velmidi::renderer::kPathUnits],
                           velmidi::platform::Handle (&locks)[velmidi::split::kPortCount])
{
    velmidi::split::SplitPlan plan;
    for (int k = 0; k < velmidi::split::kPortCount; ++k) {
        names[k][0] = 0;
        locks[k] = nullptr;
    }
    if (!velmidi::split::PlanSplit(context, census, plan)) return false;
    velmidi::split::RemoveAbandonedTempFiles(plan.folder);
    for (int k = 0; k < velmidi::split::kPortCount; ++k)
        velmidi::split::WritePortFile(context, census, plan, k, names[k], &locks[k]);
    velmidi::split::FreeSplitPlan(census, plan);
    return true;
}

void BM_OpenWorkFourPorts(benchmark::State& state)
{
    // Read once: later runs of this function find TMPDIR pointing at our folder.
    static const std::filesystem::path base = std::filesystem::temp_directory_path();
    const std::filesystem::path folder =
        base / ("velmidi_bench_split_" + std::to_string(velmidi::platform::CurrentProcessId()));
    std::filesystem::create_directories(folder);
    setenv("TMPDIR", folder.c_str(), 1);
    const Bytes song = FourPortSong();
    velmidi::renderer::RenderSettings settings{};
    std::int64_t events = 0;
    for (auto _ : state) {
        char16_t names[velmidi::split::kPortCount][velmidi::renderer::kPathUnits];
        velmidi::platform::Handle locks[velmidi::split::kPortCount];
        bool ok = false;
        std::int32_t merged = 0;
        {
            velmidi::sequence::SmfSequence sequence;
            ok = sequence.Load(song.data(), static_cast<std::uint32_t>(song.size()));
            ok = ok && sequence.MergeTracks();
            const velmidi::split::OpenContext context{&settings,
                                                      nullptr,
                                                      velmidi::split::PortMode::SplitPerPort,
                                                      sequence.events,
                                                      sequence.eventCount,
                                                      velmidi::split::SongDuration(sequence.endTimeMs)};
            velmidi::split::PortCensus census =
                velmidi::split::TakePortCensus(sequence.events, sequence.eventCount, context.mode);
            ok = ok && !velmidi::split::TakesDirectPath(census, context.mode) &&
                 SplitWithoutRenderers(context, census, names, locks);
            merged = sequence.eventCount;
            // Open frees the merged song before it returns; so does this scope.
        }
        state.PauseTiming();
        // The launched decoders would delete their files as they go.
        for (int k = 0; k < velmidi::split::kPortCount; ++k) {
            ok = ok && (k >= kPorts || names[k][0] != 0);
            if (names[k][0] != 0) velmidi::platform::DeleteFile(names[k]);
            if (locks[k] != nullptr) velmidi::platform::CloseHandle(locks[k]);
        }
        events += merged;
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("the song did not load, merge or split into four files");
            break;
        }
    }
    state.SetItemsProcessed(events);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_OpenWorkFourPorts)->Unit(benchmark::kMillisecond);

}  // namespace
