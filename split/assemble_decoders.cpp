// Gathers the launched per-port decoders: one alone is handed out as it is,
// several are mixed by a multi-port decoder.
#include <cstring>

#include "common/text16.h"
#include "split/split.h"

namespace velmidi::split {

namespace {

void ClearInfo(mox::SoundInfo& info)
{
    std::memset(&info, 0, sizeof info);
    info.size = sizeof info;
}

void AppendFormat(common::Text16Builder& text, int port, const mox::SoundInfo& info)
{
    text.Append(u"port ").AppendDecimal(port).Append(u": ").AppendDecimal(info.sampleRate).Append(u" Hz ");
    text.AppendDecimal(info.bitsPerSample).Append(u"-bit ").AppendDecimal(info.channels).Append(u" channels");
}

void ReportDisagreement(const renderer::Diagnostics* diagnostics, int firstPort, const mox::SoundInfo& first,
                        int port, const mox::SoundInfo& other)
{
    char16_t line[renderer::kReportUnits];
    common::Text16Builder text = renderer::NewReportText(line);
    text.Append(u"the renderers of the ports disagree on the audio format (");
    AppendFormat(text, firstPort, first);
    text.Append(u"; ");
    AppendFormat(text, port, other);
    text.Append(u"), so they cannot be mixed");
    if (diagnostics != nullptr) {
        diagnostics->Report(mox::DiagnosticKind::FormatsDisagree, -1, line);
    } else {
        renderer::Diagnostics().Report(mox::DiagnosticKind::FormatsDisagree, -1, line);
    }
}

// The first decoder's format into mix.info. False, with the record cleared,
// at the first decoder whose format differs, or when none described its stream.
bool TakeCommonFormat(renderer::VelmidiMultiPortDecoder& mix, const renderer::Diagnostics* diagnostics)
{
    int firstPort = -1;
    for (int k = 0; k < kPortCount; ++k) {
        mox::IMoxDecoder* sub = mix.subDecoders[k];
        if (sub == nullptr) continue;
        const mox::SoundInfo* info = nullptr;
        sub->Select(1, &info, nullptr, 0);
        if (info == nullptr) continue;
        if (mix.info.sampleRate == 0) {
            std::memcpy(&mix.info, info, sizeof mix.info);
            firstPort = k;
        } else if (info->sampleRate != mix.info.sampleRate || info->channels != mix.info.channels ||
                   info->bitsPerSample != mix.info.bitsPerSample) {
            ReportDisagreement(diagnostics, firstPort, mix.info, k, *info);
            ClearInfo(mix.info);
            return false;
        }
    }
    return firstPort >= 0;
}

}  // namespace

renderer::DecoderBase* AssembleDecoders(renderer::VelmidiSinglePortDecoder* const* portDecoders,
                                        std::int32_t usedPortCount, std::uint64_t duration,
                                        std::uint32_t startOffsetMs, const renderer::Diagnostics* diagnostics)
{
    int launched = 0;
    renderer::VelmidiSinglePortDecoder* first = nullptr;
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
    const bool formatsAgree = TakeCommonFormat(*mix, diagnostics);
    mix->info.maxRenderFrames = renderer::kMixMaxFrames;
    mix->info.duration = duration;
    mix->info.bitsPerSample = mox::kFloat64Bits;
    mix->startOffsetMs = startOffsetMs;
    if (!formatsAgree) {
        // Renderers that disagree on the format cannot be mixed. Handing such a
        // decoder out while Open reports 0 would leave the renderers running
        // and the files on disk for a host that takes 0 as failure.
        mix->Release();
        return nullptr;
    }
    return mix;
}

}  // namespace velmidi::split
