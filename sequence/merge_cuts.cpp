// The cut record written out at the end of a merge: tracks the loader ended
// at a byte it cannot read, the end of the merge (silence, clock, list bound)
// with what it did not reach, and the trailing trim.

#include <algorithm>
#include <cstdlib>

#include "common/heap.h"
#include "sequence/merge_cuts.h"
#include "sequence/tempo_lookup.h"
#include "sequence/track_reader.h"

namespace velmidi::sequence::detail {
namespace {

struct Rest {
    std::uint32_t events = 0;
    std::uint32_t notes = 0;
    std::uint32_t tick = 0;  // where the track's readable part ends
};

// What a track holds from its cursor on, read as the merge reads it; the
// pre-scan has made every byte up to its length readable.
Rest CountRest(const TrackCursor& t)
{
    Rest rest;
    TrackReader reader(t);
    WalkTrack(
        reader, [](const TrackReader&, const MetaEvent&) { return true; },
        [&rest](TrackReader& event) {
            rest.notes += event.Skip() ? 1 : 0;
            ++rest.events;
            return true;
        });
    rest.tick = reader.Tick();
    return rest;
}

std::uint32_t ReadBE32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The track's data as its chunk declares it, clipped to the file.
std::uint32_t DeclaredLength(const SmfSequence& seq, const TrackCursor& t)
{
    if (t.data == nullptr || t.data < seq.fileData + 8) return t.length;
    const auto base = static_cast<std::uint32_t>(t.data - seq.fileData);
    return std::min(ReadBE32(t.data - 4), seq.fileSize - base);
}

std::int32_t ClampedMs(std::int64_t ms)
{
    return static_cast<std::int32_t>(std::min<std::int64_t>(ms, INT32_MAX));
}

// A time for any tick, wherever the tempo cursor stands.
std::int32_t TimeAtAnyTick(const SmfSequence& seq, std::uint32_t tick)
{
    const TempoPoint* points = seq.tempoPoints;
    const std::int32_t count = seq.tempoCount;
    if (count < 2) return 0;
    const TempoPoint* after =
        std::upper_bound(points + 1, points + count - 1, tick,
                         [](std::uint32_t t, const TempoPoint& p) { return t < p.tick; });
    std::int32_t cursor = static_cast<std::int32_t>(after - points) - 1;
    std::uint32_t lastTick = tick;
    return ClampedMs(TimeAtTickWide(points, count, &cursor, &lastTick, seq.timeScale, tick));
}

// The times of cuts at the given ticks, in tick order, so that one walk of
// the tempo map serves thousands of damaged tracks; each key is a tick over
// the index of its cut. Without room for the keys each time is searched for.
void TimeCuts(const SmfSequence& seq, SongCut* cuts, std::uint64_t* keys, std::int32_t count)
{
    const TempoPoint* points = seq.tempoPoints;
    const std::int32_t pointCount = seq.tempoCount;
    std::int32_t cursor = 0;
    std::uint32_t lastTick = 0;
    std::sort(keys, keys + count);
    for (std::int32_t i = 0; i < count; ++i) {
        const auto tick = static_cast<std::uint32_t>(keys[i] >> 32);
        cuts[keys[i] & 0xFFFFFFFFu].timeMs =
            ClampedMs(TimeAtTickWide(points, pointCount, &cursor, &lastTick, seq.timeScale, tick));
    }
}

std::uint32_t FileOffset(const SmfSequence& seq, const std::uint8_t* at)
{
    return static_cast<std::uint32_t>(at - seq.fileData);
}

std::int32_t TrackIndex(const MergeRecord& record, const TrackCursor* t)
{
    return t == nullptr ? -1 : static_cast<std::int32_t>(t - record.tracks);
}

SongCut EndCut(const SmfSequence& seq, const MergeRecord& record, const MergeEnd& end, const Rest& rest)
{
    SongCut cut{};
    cut.timeMs = end.timeNowMs;
    cut.eventsLost = rest.events;
    cut.notesLost = rest.notes;
    switch (record.stop) {
        case StopReason::SilenceCut:
            cut.kind = CutKind::SilenceCut;
            break;
        case StopReason::ListBound:
            cut.kind = CutKind::ListBound;
            break;
        default:
            cut.kind = CutKind::ClockEnd;
            break;
    }
    if (record.stop != StopReason::None) {
        cut.track = TrackIndex(record, record.stopTrack);
        cut.fileOffset = FileOffset(seq, record.stopAt);
        ++cut.eventsLost;  // the event that met the end
        cut.notesLost += record.stopWasNote ? 1 : 0;
        return cut;
    }
    // The merge ran out of clock: the lowest track left waiting holds the
    // first event not played.
    cut.track = -1;
    for (std::int32_t i = 0; i < seq.trackCount; ++i) {
        const TrackCursor& t = seq.tracks[i];
        if (t.pending != 0 || t.pos < t.length) {
            cut.track = i;
            cut.fileOffset = FileOffset(seq, t.data + t.pos);
            break;
        }
    }
    return cut;
}

// The cut of a track the loader ended early; its time is the cut's tick,
// returned for TimeCuts to turn into a time.
SongCut DamagedCut(const SmfSequence& seq, std::int32_t track, std::uint32_t declared, std::uint32_t endTick,
                   std::uint32_t* cutTick)
{
    const TrackCursor& t = seq.tracks[track];
    std::uint32_t delta = 0;
    const std::uint32_t deltaBytes = ReadVarLenInline(t.data + t.length, &delta, declared - t.length);
    const std::uint32_t at = std::min(t.length + deltaBytes, declared - 1);
    SongCut cut{};
    cut.kind = CutKind::DamagedTrack;
    cut.track = track;
    cut.fileOffset = FileOffset(seq, t.data + at);
    cut.byte = t.data[at];
    cut.bytesUnread = declared - t.length;
    *cutTick = endTick + (deltaBytes != 0 ? delta : 0);
    return cut;
}

}  // namespace

void KeepCuts(SmfSequence& seq, const MergeRecord& record, const MergeEnd& end)
{
    std::free(seq.cuts);
    seq.cuts = nullptr;
    seq.cutCount = 0;
    seq.fileEndMs = seq.lastEventTimeMs;
    std::int32_t damaged = 0;
    bool anyLeft = false;
    for (std::int32_t i = 0; i < seq.trackCount; ++i) {
        const TrackCursor& t = seq.tracks[i];
        damaged += t.length < DeclaredLength(seq, t) ? 1 : 0;
        anyLeft = anyLeft || t.pending != 0 || t.pos < t.length;
    }
    const bool ended = record.stop != StopReason::None || anyLeft;
    const std::int32_t count = damaged + (ended ? 1 : 0) + (end.trimmed != 0 ? 1 : 0);
    if (count == 0) return;
    auto* cuts =
        static_cast<SongCut*>(common::HeapAllocateZeroed(static_cast<std::size_t>(count), sizeof(SongCut)));
    if (cuts == nullptr) {
        seq.cutCount = -1;
        return;
    }
    // Room for the damaged tracks' ticks, to time them in one walk.
    auto* keys = static_cast<std::uint64_t*>(
        common::HeapAllocate(static_cast<std::size_t>(damaged) * sizeof(std::uint64_t)));
    std::int32_t n = 0;
    Rest left;
    std::uint32_t lastTick = 0;
    for (std::int32_t i = 0; i < seq.trackCount; ++i) {
        const TrackCursor& t = seq.tracks[i];
        Rest rest;
        rest.tick = t.tick;
        if (ended) rest = CountRest(t);
        left.events += rest.events;
        left.notes += rest.notes;
        lastTick = std::max(lastTick, rest.tick);
        const std::uint32_t declared = DeclaredLength(seq, t);
        if (t.length >= declared) continue;
        std::uint32_t tick = 0;
        cuts[n] = DamagedCut(seq, i, declared, rest.tick, &tick);
        if (keys != nullptr) {
            keys[n] = std::uint64_t{tick} << 32 | static_cast<std::uint32_t>(n);
        } else {
            cuts[n].timeMs = TimeAtAnyTick(seq, tick);
        }
        ++n;
    }
    if (keys != nullptr) TimeCuts(seq, cuts, keys, n);
    std::free(keys);
    if (ended) {
        cuts[n++] = EndCut(seq, record, end, left);
        seq.fileEndMs = std::max(seq.fileEndMs, TimeAtAnyTick(seq, lastTick));
    }
    if (end.trimmed != 0) {
        SongCut& cut = cuts[n++];
        cut.kind = CutKind::TrailingTrim;
        const bool sourceKnown = record.trimFrom == end.kept;
        cut.track = sourceKnown ? TrackIndex(record, record.trimTrack) : -1;
        cut.fileOffset = sourceKnown ? FileOffset(seq, record.trimAt) : 0;
        cut.timeMs = end.trimTimeMs;
        cut.eventsLost = end.trimmed;
    }
    seq.cuts = cuts;
    seq.cutCount = n;
}

}  // namespace velmidi::sequence::detail
