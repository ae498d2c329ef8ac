// The built-in tone engine's cost: one second of 44.1 kHz stereo with a
// given number of voices sounding (items are frames).

#include <benchmark/benchmark.h>

#include <vector>

#include "synth/tone_engine.h"

namespace velmidi::synth {
namespace {

void BM_ToneEngineSecond(benchmark::State& state)
{
    const auto voices = static_cast<std::uint32_t>(state.range(0));
    std::vector<std::int16_t> pcm(2 * 44100);
    for (auto _ : state) {
        state.PauseTiming();
        ToneEngine engine(44100, 16);
        for (std::uint32_t v = 0; v < voices; ++v) {
            const std::uint32_t channel = v % 8;
            engine.ShortMessage(channel, 0xC0, static_cast<std::uint8_t>(16 + channel * 8), 0);  // sustaining
            engine.ShortMessage(channel, 0x90, static_cast<std::uint8_t>(36 + v), 100);
        }
        state.ResumeTiming();
        engine.Render(pcm.data(), 44100);
        benchmark::DoNotOptimize(pcm.data());
    }
    state.SetItemsProcessed(state.iterations() * 44100);
}
BENCHMARK(BM_ToneEngineSecond)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmidi::synth
