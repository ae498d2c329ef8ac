// The module's details of a song: what it holds beyond how it plays, read as
// Open reads it, into the host's buffers of fixed records.
#include <algorithm>
#include <cstring>

#include "split/split.h"

namespace velmidi::split {
namespace {

// The words' codes cross as they are.
static_assert(static_cast<int>(mox::LyricBreak::Line) == static_cast<int>(sequence::LyricBreak::Line));
// ToRecord casts breakBefore and DescribeSongDetails casts lyricSource without a mapping. Should
// either side renumber one of these values, the build stops here rather than the host reading a
// wrong meaning.
static_assert(static_cast<int>(mox::LyricBreak::Paragraph) ==
              static_cast<int>(sequence::LyricBreak::Paragraph));
static_assert(static_cast<int>(mox::LyricBreak::Header) == static_cast<int>(sequence::LyricBreak::Header));
static_assert(static_cast<int>(mox::LyricSource::LyricEvents) ==
              static_cast<int>(sequence::LyricSource::LyricEvents));
static_assert(static_cast<int>(mox::LyricSource::KaraokeWords) ==
              static_cast<int>(sequence::LyricSource::KaraokeWords));

// Bytes of text into a record's fixed room, cut to fit; returns the length kept.
std::uint32_t CopyText(char* to, std::uint32_t room, const std::uint8_t* text, std::uint32_t length)
{
    // Cuts by bytes, so a multi-byte character can be split at the end. No terminator is added: 6
    // bytes into a room of 4 keep 4 and fill it, so a reader must go by the returned length. With
    // nothing to keep, memcpy is not called, as text may then be null.
    const std::uint32_t kept = std::min(room, length);
    if (kept > 0) std::memcpy(to, text, kept);
    return kept;
}

// CopyRecords picks among these ToRecord overloads by the item's type. They must stand before that
// template, because their argument types belong to sequence and a later overload in this namespace
// would not be found.
mox::TempoChangeRecord ToRecord(const sequence::TempoChange& change)
{
    mox::TempoChangeRecord r{};
    r.timeMs = change.timeMs;
    r.tick = change.tick;
    r.microsPerQuarter = change.microsPerQuarter;
    return r;
}

mox::TimeSignatureRecord ToRecord(const sequence::TimeSignature& s)
{
    mox::TimeSignatureRecord r{};
    r.timeMs = s.timeMs;
    r.tick = s.tick;
    r.track = s.track;
    r.numerator = s.numerator;
    r.denominatorPower = s.denominatorPower;
    r.clocksPerClick = s.clocksPerClick;
    r.thirtySecondsPerQuarter = s.thirtySecondsPerQuarter;
    return r;
}

mox::TrackNameRecord ToRecord(const sequence::TrackName& name)
{
    mox::TrackNameRecord r{};
    r.track = name.track;
    // Holds the length after the cut, so a length equal to kTrackNameBytes may mean a longer name.
    r.length = CopyText(r.name, mox::kTrackNameBytes, name.text, name.length);
    return r;
}

mox::ProgramRecord ToRecord(const sequence::ProgramUse& use)
{
    mox::ProgramRecord r{};
    r.timeMs = use.timeMs;
    r.port = use.port;
    r.channel = use.channel;
    r.program = use.program;
    r.bankMsb = use.bankMsb;
    r.bankLsb = use.bankLsb;
    return r;
}

mox::LyricRecord ToRecord(const sequence::Syllable& syllable)
{
    mox::LyricRecord r{};
    r.timeMs = syllable.timeMs;
    r.track = syllable.track;
    r.breakBefore = static_cast<mox::LyricBreak>(syllable.breakBefore);
    r.length = CopyText(r.text, mox::kLyricBytes, syllable.text, syllable.length);
    return r;
}

// A null buffer skips the list, and a negative capacity counts as 0. With 12 items and a capacity
// of 8, the first 8 are written and the rest dropped without a sign; the host sees it from the
// full count in SongDetails.
template <typename From, typename To>
void CopyRecords(const From* items, std::int32_t count, To* to, std::int32_t capacity)
{
    if (to == nullptr) return;
    const std::int32_t n = std::min(count, std::max(capacity, 0));
    for (std::int32_t i = 0; i < n; ++i) to[i] = ToRecord(items[i]);
}

void FillRoom(const sequence::SongDetailLists& lists, const mox::SongDetailsRoom& room)
{
    CopyRecords(lists.tempoChanges, lists.tempoChangeCount, room.tempoChanges, room.tempoChangeCapacity);
    CopyRecords(lists.timeSignatures, lists.timeSignatureCount, room.timeSignatures,
                room.timeSignatureCapacity);
    CopyRecords(lists.trackNames, lists.trackNameCount, room.trackNames, room.trackNameCapacity);
    CopyRecords(lists.programs, lists.programCount, room.programs, room.programCapacity);
    CopyRecords(lists.lyrics, lists.lyricCount, room.lyrics, room.lyricCapacity);
}

}  // namespace

// The counts do not depend on room, so a host can call once with room null, size its buffers from
// the counts and call again to have them filled.
mox::MoxStatus DescribeSongDetails(const void* bytes, std::uint32_t size, mox::SongDetails* out,
                                   const mox::SongDetailsRoom* room)
{
    if (out == nullptr || out->size < sizeof out->size || (bytes == nullptr && size != 0))
        return mox::E_INVALIDARG;
    // The loop search is skipped in the merge below, since neither the counts nor the lists tell
    // of a loop.
    sequence::SmfSequence seq;
    if (!seq.Load(static_cast<const std::uint8_t*>(bytes), size)) return mox::E_INVALIDARG;
    // The programs and notes are the merged song's: what Open plays.
    if (!seq.MergeTracks(sequence::MergeExtent::SongLength, sequence::LoopSearch::Skip))
        return mox::E_OUTOFMEMORY;
    sequence::SongDetailLists lists;
    if (!sequence::GatherSongDetails(seq, lists)) return mox::E_OUTOFMEMORY;
    // The counts are copied out of lists here because lists is freed before the host's record is
    // written.
    mox::SongDetails counts{};
    counts.size = sizeof counts;
    counts.noteCount = lists.noteCount;
    counts.tempoChangeCount = lists.tempoChangeCount;
    counts.timeSignatureCount = lists.timeSignatureCount;
    counts.trackNameCount = lists.trackNameCount;
    counts.programCount = lists.programCount;
    counts.lyricCount = lists.lyricCount;
    counts.lyricSource = static_cast<mox::LyricSource>(lists.lyricSource);
    // Must run before the lists are freed. The records take copies of the text bytes, not
    // pointers, so the host's buffers stay valid once lists and seq are gone.
    if (room != nullptr) FillRoom(lists, *room);
    sequence::FreeSongDetails(lists);
    // A host built against a shorter record gets what it knows of, never more.
    const std::uint32_t known = out->size;
    std::memcpy(out, &counts, std::min<std::size_t>(known, sizeof counts));
    // Puts back the host's own size, which the copy replaced with that of the full record.
    out->size = known;
    return mox::S_OK;
}

}  // namespace velmidi::split
