// The multi-port mix: four ports of full 2048-frame pieces added into 64-bit
// floating-point stereo. The ports hand back their scratch content as it is,
// so the mix itself is what is measured.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "renderer/renderer.h"

namespace {

using velmidi::mox::SoundInfo;

class IdlePort final : public velmidi::mox::IMoxDecoder {
public:
    explicit IdlePort(int bits)
    {
        std::memset(&info_, 0, sizeof info_);
        info_.size = 100;
        info_.songCount = 1;
        info_.sampleRate = 44100;
        info_.channels = 2;
        info_.bitsPerSample = bits;
    }
    velmidi::mox::MoxStatus QueryInterface(const velmidi::mox::MoxGuid*, void**) noexcept override
    {
        return velmidi::mox::E_NOINTERFACE;
    }
    std::uint32_t AddRef() noexcept override { return 1; }
    std::uint32_t Release() noexcept override { return 1; }
    std::uint32_t Select(std::uint32_t, const SoundInfo** out, void*, std::uint32_t) noexcept override
    {
        if (out != nullptr) *out = &info_;
        return 1;
    }
    std::uint32_t Render(void*, std::uint32_t frames) noexcept override { return frames; }
    std::uint64_t Seek(std::uint64_t, std::uint32_t) noexcept override { return 0; }
    std::int32_t Reserved(void*, void*) noexcept override { return 0; }

private:
    SoundInfo info_;
};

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
