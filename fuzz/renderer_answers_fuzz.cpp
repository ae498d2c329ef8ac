// Feeds what a renderer may answer (header fields, formats, block offsets and
// lengths, deaths and hangs) to the renderer link, the single-port decoder and
// the mix of a split song, through the stand-in renderer. Besides staying
// inside the shared view, a launched port must have a usable format, the
// decoders must never hand out more frames than asked, and every handle they
// opened must be closed at the end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/stand_in_renderer.h"
#include "renderer/renderer.h"
#include "split/split.h"

namespace {

using velmidi::renderer::RenderSettings;
using velmidi::renderer::VelmidiSinglePortDecoder;

constexpr std::size_t kControlBytes = 4;  // the driver's own choices, ahead of the script
constexpr int kRenderCalls = 12;

void Require(bool ok, const char* what)
{
    if (ok) return;
    std::fprintf(stderr, "renderer answers: %s\n", what);
    std::abort();
}

RenderSettings SettingsFrom(std::uint8_t choice)
{
    RenderSettings settings{};
    const char16_t* path = (choice & 1) != 0 ? u"/stand-in/TimidiS4.exe" : u"/stand-in/TimidiCP.exe";
    for (int i = 0; path[i] != 0; ++i) settings.rendererPath[i] = path[i];
    settings.multiportMode = 0;
    settings.skipSilence = (choice >> 1) & 1;
    constexpr std::int32_t kRates[4] = {44100, 48000, -44100, -48000};
    settings.sampleRate = kRates[(choice >> 2) & 3];
    return settings;
}

std::uint32_t FramesFor(std::uint8_t control, int call)
{
    return 1 + (static_cast<std::uint32_t>(control) * 131 + static_cast<std::uint32_t>(call) * 977) % 6000;
}

// Pulls PCM with varying frame counts and one backward seek.
void Play(velmidi::mox::IMoxDecoder& decoder, std::uint32_t bytesPerFrame, std::uint8_t control)
{
    std::vector<std::uint8_t> buffer;
    std::uint64_t delivered = 0;
    for (int call = 0; call < kRenderCalls; ++call) {
        const std::uint32_t frames = FramesFor(control, call);
        buffer.assign(std::size_t{frames} * bytesPerFrame, 0);
        const std::uint32_t done = decoder.Render(buffer.data(), frames);
        Require(done <= frames, "more frames than asked");
        delivered += done;
        // A backward seek restarts the song; its position then depends on the lead-in rule.
        if (call == kRenderCalls / 2 && (control & 1) != 0 && delivered != 0) decoder.Seek(delivered / 3, 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < kControlBytes) return 0;
    const RenderSettings settings = SettingsFrom(data[0]);
    const int ports = 1 + data[1] % 3;
    velmidi::fuzz::BeginStandIn(data + kControlBytes, size - kControlBytes);

    VelmidiSinglePortDecoder* decoders[velmidi::split::kPortCount] = {};
    for (int p = 0; p < ports; ++p) {
        decoders[p] = new VelmidiSinglePortDecoder();
        decoders[p]->link.port = ports > 1 ? p : -1;
        if (decoders[p]->StartLaunch(settings, u"/stand-in/song.mid") == 0) {
            decoders[p]->Release();
            decoders[p] = nullptr;
        }
    }
    for (int p = 0; p < ports; ++p) {
        if (decoders[p] == nullptr) continue;
        if (decoders[p]->CollectLaunch(settings, nullptr, u"/stand-in/song.mid", data[2] * 40u) == 0) {
            decoders[p]->Release();
            decoders[p] = nullptr;
            continue;
        }
        const auto& info = decoders[p]->info;
        Require(info.bitsPerSample == 16 || info.bitsPerSample == 24,
                "a launched port without a sample width");
        Require(info.sampleRate != 0 && info.channels == 2, "a launched port without a format");
    }

    if (ports == 1) {
        if (decoders[0] != nullptr) {
            Play(*decoders[0], static_cast<std::uint32_t>(decoders[0]->info.bitsPerSample) / 8 * 2, data[3]);
            decoders[0]->Release();
        }
    } else if (velmidi::mox::IMoxDecoder* mix =
                   velmidi::split::AssembleDecoders(decoders, ports, 600000000, data[2] * 40u)) {
        const velmidi::mox::SoundInfo* info = nullptr;
        Require(mix->Select(1, &info, nullptr, 0) != 0 && info != nullptr, "a mix without its format");
        Require(info->bitsPerSample == velmidi::mox::kFloat64Bits, "a mix not in doubles");
        Play(*mix, 16, data[3]);
        mix->Release();
    }
    Require(velmidi::fuzz::OpenStandInHandles() == 0, "a handle left open");
    velmidi::fuzz::EndStandIn();
    return 0;
}
