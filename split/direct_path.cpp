// The direct path: a song that resets the synth before its first note and
// needs one renderer is played from its own file on disk.
#include "split/split.h"

namespace velmidi::split {

renderer::DecoderBase* OpenDirect(const OpenContext& context, const PortCensus& census, mox::IMoxFile* file)
{
    // Its first reference; a decoder that fails goes with it.
    mox::Ref<renderer::VelmidiSinglePortDecoder> decoder(new (std::nothrow)
                                                             renderer::VelmidiSinglePortDecoder());
    if (!decoder) return nullptr;
    if (context.diagnostics != nullptr) decoder->link.diagnostics = *context.diagnostics;
    const char* name = nullptr;
    char16_t path[renderer::kPathUnits] = {};
    // A name too long for the path buffer converts to nothing and is as good
    // as none: the renderer would be handed some other path. (Characters the
    // conversion cannot map are replaced, on both systems, not refused.)
    if (file->GetRealFileName(&name) == 0 || name == nullptr ||
        platform::AnsiToWide(name, path, static_cast<int>(renderer::kPathUnits)) == 0) {
        return nullptr;
    }
    path[renderer::kPathUnits - 1] = 0;
    if (decoder->Launch(*context.settings, context.requested, path, census.firstNoteMs) == 0) return nullptr;
    decoder->hostFile = file;
    file->AddRef();
    decoder->info.duration = context.duration;
    if (context.report != nullptr) {
        // The renderer plays the whole file: its stream reaches the song's end at least.
        mox::PortReport& port = context.report->report.ports[0];
        port.played = 1;
        port.lastEventMs = static_cast<std::int32_t>(context.duration / 10000);
    }
    return decoder.Detach();
}

}  // namespace velmidi::split
