// The multi-port mix: four ports of full 2048-frame pieces added into 64-bit
// floating-point stereo. The ports hand back their scratch content as it is,
// so the mix itself is what is measured.
#include <benchmark/benchmark.h>

#include <vector>

#include "renderer/renderer.h"
#include "tests/support/idle_port_decoder.h"

namespace {

using IdlePort = velmidi::testing::IdlePortDecoder;

void BM_Mix(benchmark::State& state)
{
    const int bits = static_cast<int>(state.range(0));
    constexpr int kPorts = 4;
    std::vector<IdlePort> ports(kPorts, IdlePort(bits));
    auto* mix = new velmidi::renderer::VelmidiMultiPortDecoder();
    for (int k = 0; k < kPorts; ++k) mix->subDecoders[k] = &ports[k];
    for (std::size_t i = 0; i < sizeof mix->mixScratch; ++i)
        mix->mixScratch[i] = static_cast<std::uint8_t>(i * 7);
    std::vector<double> out(2 * velmidi::renderer::kMixMaxFrames);
    for (auto _ : state) {
        benchmark::DoNotOptimize(mix->Render(out.data(), velmidi::renderer::kMixMaxFrames));
        benchmark::ClobberMemory();
    }
    // Samples taken from the ports and added into the mix.
    state.SetItemsProcessed(state.iterations() * kPorts * 2 * velmidi::renderer::kMixMaxFrames);
    mix->Release();
}
BENCHMARK(BM_Mix)->Arg(16)->Arg(24);

}  // namespace
