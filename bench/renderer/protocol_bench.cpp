// PCM throughput through Render and the time of one request/answer round
// trip, against a renderer that only hands out blocks of silence.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/text16.h"
#include "platform/platform.h"
#include "renderer/renderer.h"

namespace {

namespace fs = std::filesystem;
using velmidi::renderer::VelmidiSinglePortDecoder;

// The silence renderer linked under the name that sets its block size.
class SilenceRenderer {
public:
    SilenceRenderer(std::uint32_t blockBytes, bool spinning = false)
    {
        folder_ = fs::temp_directory_path() /
                  ("velmidi-renderer-bench-" + std::to_string(velmidi::platform::CurrentProcessId()));
        fs::create_directories(folder_);
        program_ = folder_ / ((spinning ? "silence_spin-" : "silence-") + std::to_string(blockBytes));
        fs::remove(program_);
        fs::create_symlink(VELMIDI_BENCH_RENDERER, program_);
        song_ = folder_ / "song.mid";
    }
    ~SilenceRenderer()
    {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // A launched decoder; null when the launch failed.
    VelmidiSinglePortDecoder* Launch() const
    {
        velmidi::renderer::RenderSettings settings = {};
        velmidi::common::U16CopyCut(settings.rendererPath, velmidi::renderer::kPathUnits,
                                    program_.u16string().c_str());
        settings.sampleRate = 44100;
        auto* decoder = new VelmidiSinglePortDecoder();
        if (decoder->Launch(settings, nullptr, song_.u16string().c_str(), 0xFFFFFFFFu) == 0) {
            decoder->Release();
            return nullptr;
        }
        decoder->link.songPath[0] = 0;  // no song file to delete
        return decoder;
    }

private:
    fs::path folder_;
    fs::path program_;
    fs::path song_;
};

// Render calls of one block each: bytes per second from the view to the host.
// range(1) 1: the renderer polls for requests rather than blocking, which
// takes its wake-up out of every round trip.
void BM_RenderThroughput(benchmark::State& state)
{
    const auto blockBytes = static_cast<std::uint32_t>(state.range(0));
    SilenceRenderer renderer(blockBytes, state.range(1) != 0);
    VelmidiSinglePortDecoder* decoder = renderer.Launch();
    if (decoder == nullptr) {
        state.SkipWithError("the silence renderer did not launch");
        return;
    }
    const std::uint32_t frames = blockBytes / 4;
    std::vector<std::uint8_t> buffer(blockBytes);
    for (auto _ : state) {
        benchmark::DoNotOptimize(decoder->Render(buffer.data(), frames));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * blockBytes);
    decoder->Release();
}
// 65536 bytes (16384 frames) is the block the renderer program sends.
BENCHMARK(BM_RenderThroughput)
    ->ArgNames({"blockBytes", "spinningRenderer"})
    ->ArgsProduct({{4096, 16384, 65536, 262144}, {0, 1}})
    ->UseRealTime();

// One frame per Render from blocks of one frame: each call is one request
// and one answer, so the time per iteration is the round trip.
void BM_RoundTrip(benchmark::State& state)
{
    SilenceRenderer renderer(4, state.range(0) != 0);
    VelmidiSinglePortDecoder* decoder = renderer.Launch();
    if (decoder == nullptr) {
        state.SkipWithError("the silence renderer did not launch");
        return;
    }
    std::uint8_t frame[4];
    for (auto _ : state) benchmark::DoNotOptimize(decoder->Render(frame, 1));
    decoder->Release();
}
BENCHMARK(BM_RoundTrip)->ArgName("spinningRenderer")->Arg(0)->Arg(1)->UseRealTime();

}  // namespace
