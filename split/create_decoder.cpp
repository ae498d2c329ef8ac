// Open's work: the settings snapshot, the song loaded and merged, the census,
// and the choice between the direct and the split path.
#include "split/split.h"

namespace velmidi::split {

namespace {

mox::IMoxDecoder* DecoderForSong(const OpenContext& context, mox::IMoxFile* file)
{
    PortCensus census = TakePortCensus(context.events, context.eventCount, context.mode);
    if (TakesDirectPath(census, context.mode)) return OpenDirect(context, census, file);
    return OpenSplit(context, census);
}

}  // namespace

mox::IMoxDecoder* CreateDecoder(const mox::SoundInfo* requested, mox::IMoxConfig* store, mox::IMoxFile* file,
                                const renderer::Diagnostics* diagnostics)
{
    const renderer::RenderSettings settings = renderer::ReadRenderSettings(store);
    const std::int32_t mode = renderer::ResolveMultiportMode(settings);
    const void* bytes = nullptr;
    std::uint32_t size = 0;
    if (file == nullptr || file->GetBuffer(&bytes, &size) == 0 || bytes == nullptr) return nullptr;
    // What hosts that were killed left among the named objects goes before ours are made.
    renderer::RemoveAbandonedObjects();

    // The sequence lives for this call only; its destructor frees the merged
    // events and their SysEx blocks, so nothing of the host buffer outlasts Open.
    sequence::SmfSequence sequence;
    mox::IMoxDecoder* decoder = nullptr;
    if (sequence.Load(static_cast<const std::uint8_t*>(bytes), size)) {
        sequence.ResetEvents();
        if (sequence.MergeTracks()) {
            const OpenContext context{&settings,       requested,           mode,
                                      sequence.events, sequence.eventCount, SongDuration(sequence.endTimeMs),
                                      diagnostics};
            decoder = DecoderForSong(context, file);
        }
    }
    sequence.ResetEvents();
    sequence.ResetFile();
    return decoder;
}

}  // namespace velmidi::split
