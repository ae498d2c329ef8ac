// Gathers the launched per-port decoders: one alone is handed out as it is,
// several are mixed by a multi-port decoder.
#include <cstring>

#include "split/split.h"

namespace velmidi::split {

namespace {

void ClearInfo(mox::SoundInfo& info)
{
    std::memset(&info, 0, sizeof info);
    info.size = sizeof info;
}

// The first decoder's format, or a cleared record at the first disagreement.
void TakeCommonFormat(renderer::VelmidiMultiPortDecoder& mix)
{
    for (mox::IMoxDecoder* sub : mix.subDecoders) {
        if (sub == nullptr) continue;
        const mox::SoundInfo* info = nullptr;
        sub->Select(1, &info, nullptr, 0);
        if (info == nullptr) continue;
        if (mix.info.sampleRate == 0) {
            std::memcpy(&mix.info, info, sizeof mix.info);
        } else if (info->sampleRate != mix.info.sampleRate || info->channels != mix.info.channels ||
                   info->bitsPerSample != mix.info.bitsPerSample) {
            ClearInfo(mix.info);
            return;
        }
    }
}

}  // namespace

mox::IMoxDecoder* AssembleDecoders(renderer::VelmidiSinglePortDecoder* const* portDecoders,
                                   std::int32_t usedPortCount, std::uint64_t duration,
                                   std::uint32_t startOffsetMs)
{
    int launched = 0;
    mox::IMoxDecoder* first = nullptr;
    for (int k = 0; k < kPortCount; ++k) {
        if (portDecoders[k] == nullptr) continue;
        if (first == nullptr) first = portDecoders[k];
        launched += 1;
    }
    if (launched == 0) return nullptr;
    // One port: its own decoder, whose length stays unknown to the host.
    if (usedPortCount == 1) return first;

    auto* mix = new (std::nothrow) renderer::VelmidiMultiPortDecoder();
    if (mix == nullptr) {
        for (int k = 0; k < kPortCount; ++k) {
            if (portDecoders[k] != nullptr) portDecoders[k]->Release();
        }
        return nullptr;
    }
    for (int k = 0; k < kPortCount; ++k) mix->subDecoders[k] = portDecoders[k];
    TakeCommonFormat(*mix);
    mix->info.maxRenderFrames = renderer::kMixMaxFrames;
    mix->info.duration = duration;
    mix->info.bitsPerSample = -64;
    mix->startOffsetMs = startOffsetMs;
    if (mix->info.songCount == 0) {
        // Renderers that disagree on the format cannot be mixed. Handing such a
        // decoder out while Open reports 0 would leave the renderers running
        // and the files on disk for a host that takes 0 as failure.
        mix->Release();
        return nullptr;
    }
    return mix;
}

}  // namespace velmidi::split
