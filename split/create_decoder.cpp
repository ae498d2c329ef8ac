// Open's work: the settings snapshot, the song loaded and merged, the census,
// and the choice between the direct and the split path.
#include <cstdlib>

#include "common/heap.h"
#include "split/split.h"

namespace velmidi::split {

namespace {

// The merge's cuts for the report, or null when there are none (or no memory:
// the report then tells the cuts are not known).
mox::CutRecord* KeptCuts(const sequence::SmfSequence& sequence)
{
    if (sequence.cutCount <= 0) return nullptr;
    auto* cuts = static_cast<mox::CutRecord*>(
        common::HeapAllocate(std::size_t(sequence.cutCount) * sizeof(mox::CutRecord)));
    if (cuts != nullptr) CopyCuts(sequence, cuts, sequence.cutCount);
    return cuts;
}

renderer::DecoderBase* DecoderForSong(const OpenContext& context, const sequence::SmfSequence& sequence,
                                      mox::IMoxFile* file, bool looped)
{
    PortCensus census = TakePortCensus(context.events, context.eventCount, context.mode);
    if (context.report != nullptr) {
        DescribeMergedSong(sequence, *context.settings, context.mode, census, context.report->report.song);
        DescribeSongTexts(sequence, context.report->report.texts);
        context.report->cuts = KeptCuts(sequence);
    }
    // A port 8 program change re-voices port 0's part: the host should say so.
    char16_t line[renderer::kReportUnits];
    if (DescribeFoldedPorts(census, line)) ReportOpen(context, mox::DiagnosticKind::PortsFolded, -1, line);
    if (!TakesDirectPath(census, context.mode)) return OpenSplit(context, census);
    if (!looped) return OpenDirect(context, census, file);
    // The song's own file plays as written: a looped song that needs one
    // renderer is written whole into one file, its reset kept, as single
    // mode writes it.
    OpenContext oneFile = context;
    oneFile.mode = PortMode::OneRenderer;
    PortCensus all = TakePortCensus(oneFile.events, oneFile.eventCount, oneFile.mode);
    return OpenSplit(oneFile, all);
}

// The looped song's length and fade on the decoder the host receives.
void SetLoopTimes(renderer::DecoderBase* decoder, const LoopTimes& times, std::uint64_t duration)
{
    decoder->fade.on = true;
    decoder->fade.startMs = static_cast<std::uint32_t>(times.fadeStartMs);
    decoder->fade.endMs = static_cast<std::uint32_t>(times.endMs);
    // A single renderer's stream has an end now that the host may know.
    auto* single = dynamic_cast<renderer::VelmidiSinglePortDecoder*>(decoder);
    if (single == nullptr) return;
    single->info.duration = duration;
    // A lone port that skips its silence counts its stream from the song's first note.
    const std::uint32_t offsetMs = single->link.songOffsetMs;
    decoder->fade.startMs = decoder->fade.startMs > offsetMs ? decoder->fade.startMs - offsetMs : 0;
    decoder->fade.endMs = decoder->fade.endMs > offsetMs ? decoder->fade.endMs - offsetMs : 0;
}

}  // namespace

mox::IMoxDecoder* CreateDecoder(const mox::SoundInfo* requested, mox::IMoxConfig* store, mox::IMoxFile* file,
                                const renderer::Diagnostics* diagnostics)
{
    const renderer::RenderSettings settings = renderer::ReadRenderSettings(store);
    const PortMode mode = renderer::ResolveMultiportMode(settings);
    const void* bytes = nullptr;
    std::uint32_t size = 0;
    if (file == nullptr || file->GetBuffer(&bytes, &size) == 0 || bytes == nullptr) return nullptr;
    // What hosts that were killed left among the named objects goes before ours are made.
    renderer::RemoveAbandonedObjects();

    // The sequence lives for this call only; its destructor frees the merged
    // events and their SysEx blocks, so nothing of the host buffer outlasts Open.
    sequence::SmfSequence sequence;
    renderer::DecoderBase* decoder = nullptr;
    // The decoder's report for a host that asks; its links keep it up to date.
    auto* report = new (std::nothrow) renderer::OpenReport();
    if (report == nullptr) return nullptr;
    renderer::Diagnostics reporting = diagnostics != nullptr ? *diagnostics : renderer::Diagnostics();
    reporting.AttachReport(report);
    if (sequence.Load(static_cast<const std::uint8_t*>(bytes), size)) {
        // Only a song to be played looped needs its loop found.
        const sequence::LoopSearch search =
            settings.loopCount > 0 ? sequence::LoopSearch::Find : sequence::LoopSearch::Skip;
        if (sequence.MergeTracks(sequence::MergeExtent::SongLength, search)) {
            // Out of memory for the written-out loop, the song plays as written.
            LoopTimes loop;
            UnrolledSong unrolled;
            const bool looped = LoopPlan(sequence, settings, loop) && UnrollLoop(sequence, loop, unrolled);
            const OpenContext context{&settings,
                                      requested,
                                      mode,
                                      looped ? unrolled.events : sequence.events,
                                      looped ? unrolled.count : sequence.eventCount,
                                      SongDuration(looped ? loop.endMs : sequence.endTimeMs),
                                      &reporting,
                                      report};
            decoder = DecoderForSong(context, sequence, file, looped);
            if (decoder != nullptr && looped) SetLoopTimes(decoder, loop, context.duration);
            FreeUnrolledSong(unrolled);
        }
    }
    if (report->cuts == nullptr && report->report.song.cutCount > 0) report->report.song.cutCount = -1;
    if (decoder != nullptr) {
        decoder->TakeReport(report);
    } else {
        delete report;
    }
    sequence.ResetEvents();
    sequence.ResetFile();
    return decoder;
}

}  // namespace velmidi::split
