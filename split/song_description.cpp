// What a host learns of a song from the plug-in: the merged song, its census
// and the path Open takes, taken by the same code Open runs, for the
// module's description and for the report of the decoder Open hands out.
#include <algorithm>
#include <cstring>

#include "split/split.h"

namespace velmidi::split {
namespace {

// The order of the tests matters: a song on the direct path is Direct even with no or one used
// port, and mode counts only from two ports up. census must be counted per port. Three used ports
// give AllPortsFile with one renderer and Split otherwise.
mox::SongPath PathOf(const PortCensus& census, PortMode mode, bool direct)
{
    if (direct) return mox::SongPath::Direct;
    if (census.usedPortCount == 0) return mox::SongPath::None;
    if (census.usedPortCount == 1) return mox::SongPath::OnePortFile;
    return mode == PortMode::OneRenderer ? mox::SongPath::AllPortsFile : mox::SongPath::Split;
}

mox::CutRecord ToRecord(const sequence::SongCut& cut)
{
    mox::CutRecord record{};
    // The kind crosses as its bare number and no assertion here checks the match, so both enums
    // must keep equal values.
    record.kind = static_cast<mox::CutKind>(cut.kind);
    record.track = cut.track;
    record.fileOffset = cut.fileOffset;
    record.byte = cut.byte;
    record.timeMs = cut.timeMs;
    record.eventsLost = cut.eventsLost;
    record.notesLost = cut.notesLost;
    record.bytesUnread = cut.bytesUnread;
    return record;
}

// Conventions are mapped by name, so the two enums may number theirs differently. A new convention
// needs a case here, or mark keeps its zeroed value.
mox::SongLoopRecord LoopRecordOf(const sequence::SongLoop& loop)
{
    mox::SongLoopRecord record{};
    switch (loop.convention) {
        case sequence::LoopConvention::None:
            record.mark = mox::LoopMark::None;
            break;
        case sequence::LoopConvention::Markers:
            record.mark = mox::LoopMark::Markers;
            break;
        case sequence::LoopConvention::Cc110Cc111:
            record.mark = mox::LoopMark::Cc110Cc111;
            break;
        case sequence::LoopConvention::Emidi:
            record.mark = mox::LoopMark::Emidi;
            break;
        case sequence::LoopConvention::Cc111:
            record.mark = mox::LoopMark::Cc111;
            break;
    }
    // -1 stands for no loop, since 0 would read as the start of the song.
    record.startMs = record.mark == mox::LoopMark::None ? -1 : loop.startMs;
    record.endMs = record.mark == mox::LoopMark::None ? -1 : loop.endMs;
    return record;
}

}  // namespace

// Works from two censuses: opened, in the resolved mode, only settles whether the direct path is
// taken, and census gives the port figures. With one renderer, opened holds every event in slot 0,
// so the events are counted a second time, port by port.
void DescribeMergedSong(const sequence::SmfSequence& seq, const renderer::RenderSettings& settings,
                        PortMode mode, const PortCensus& opened, mox::SongSummary& out)
{
    // Per port as a split song counts them, whichever mode plays it.
    const PortCensus census = mode == PortMode::SplitPerPort
                                  ? opened
                                  : TakePortCensus(seq.events, seq.eventCount, PortMode::SplitPerPort);
    // Clears size too, so size is set afterwards; a caller whose record encloses this one puts in
    // its own size after the call.
    std::memset(&out, 0, sizeof out);
    out.size = sizeof out;
    out.format = seq.format;
    out.trackCount = seq.trackCount;
    out.division = seq.division;
    out.eventCount = seq.eventCount;
    out.endTimeMs = seq.endTimeMs;
    out.fileEndMs = seq.fileEndMs;
    out.loopTimeMs = seq.loopTimeMs;
    out.firstNoteMs = census.firstNoteMs;
    out.firstNotePort = census.firstNotePort;
    out.resetBeforeFirstNote = census.resetBeforeFirstNote ? 1 : 0;
    out.sysExMaker = static_cast<std::int32_t>(census.sysExMaker);
    out.usedPortCount = census.usedPortCount;
    out.multiportSetting = settings.multiportMode;
    out.mode = static_cast<std::int32_t>(mode);
    out.skipSilence = settings.skipSilence;
    // Were opened passed to PathOf as well, a three-port song with one renderer would count as one
    // port and be told as OnePortFile instead of AllPortsFile.
    out.path = PathOf(census, mode, TakesDirectPath(opened, mode));
    out.cutCount = seq.cutCount;
    std::memcpy(out.foldedPorts, census.foldedPorts, sizeof out.foldedPorts);
    for (int p = 0; p < kPortCount; ++p) {
        out.ports[p].used = census.slots[p].used ? 1 : 0;
        out.ports[p].events = census.slots[p].eventCount;
        out.ports[p].firstNoteMs = census.slots[p].firstNoteMs;
    }
    out.titleLength = sequence::FindSongTitle(seq, out.title, mox::kTitleBytes);
}

void DescribeSongTexts(const sequence::SmfSequence& seq, mox::SongTextsRecord& out)
{
    out.copyrightLength = sequence::FindSongCopyright(seq, out.copyright, mox::kCopyrightBytes);
    out.textLength = sequence::FindSongText(seq, out.text, mox::kSongTextBytes);
}

// A negative count or capacity is taken as 0. With 5 cuts and a capacity of 3, the first 3 are
// written and 3 is returned, while the summary's cutCount still says 5.
std::int32_t CopyCuts(const sequence::SmfSequence& seq, mox::CutRecord* cuts, std::int32_t capacity)
{
    const std::int32_t count = std::min(std::max(seq.cutCount, 0), std::max(capacity, 0));
    for (std::int32_t i = 0; i < count; ++i) cuts[i] = ToRecord(seq.cuts[i]);
    return count;
}

mox::MoxStatus DescribeSong(const renderer::RenderSettings& settings, const void* bytes, std::uint32_t size,
                            mox::SongDescription* out, mox::CutRecord* cuts, std::int32_t capacity,
                            const renderer::Diagnostics& diagnostics)
{
    // The host sets summary.size before the call, and it must cover at least the size field
    // itself. The null test stands first because the next test reads through out.
    if (out == nullptr || out->summary.size < sizeof out->summary.size || (bytes == nullptr && size != 0))
        return mox::E_INVALIDARG;
    sequence::SmfSequence seq;
    if (!seq.Load(static_cast<const std::uint8_t*>(bytes), size)) return mox::E_INVALIDARG;
    if (!seq.MergeTracks(sequence::MergeExtent::SongLength, sequence::LoopSearch::Find))
        return mox::E_OUTOFMEMORY;
    const PortMode mode = renderer::ResolveMultiportMode(settings);
    const PortCensus opened = TakePortCensus(seq.events, seq.eventCount, mode);
    // Filled locally, so a failed load or merge leaves the host's record untouched.
    mox::SongDescription described;
    DescribeMergedSong(seq, settings, mode, opened, described.summary);
    described.summary.size = sizeof described;
    described.loop = LoopRecordOf(seq.loop);
    DescribeSongTexts(seq, described.texts);
    // The line Open gives on ports folded onto port 0, for the host to show beside the census.
    char16_t line[renderer::kReportUnits];
    if (DescribeFoldedPorts(opened, line)) diagnostics.Report(mox::DiagnosticKind::PortsFolded, -1, line);
    // A host built against a shorter record gets what it knows of, never more.
    const std::uint32_t room = out->summary.size;
    std::memcpy(out, &described, std::min<std::size_t>(room, sizeof described));
    // The copy has just put the full record's size here; the host gets back the size it came with.
    out->summary.size = room;
    if (cuts != nullptr) CopyCuts(seq, cuts, capacity);
    return mox::S_OK;
}

}  // namespace velmidi::split
