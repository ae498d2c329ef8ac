// MergeTracks: all tracks into one list in playing order, timed in ms, with
// the silence cut (unless the whole file is asked for), the loop start
// placement, the trailing trim and the marks.

#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/large_block.h"
#include "sequence/held_notes.h"
#include "sequence/merge_cuts.h"
#include "sequence/run_queue.h"
#include "sequence/sequence.h"
#include "sequence/song_loop.h"
#include "sequence/tempo_lookup.h"
#include "sequence/track_reader.h"

namespace velmidi::sequence {
namespace {

constexpr std::uint32_t kSilenceLimitMs = 59999;  // 60 s without a note sounding ends the song
constexpr std::int32_t kLoopMinimumMs = 500;      // a loop shorter than this is no loop
constexpr std::uint8_t kNoPort = 0xFF;
constexpr std::uint32_t kCacheLineBytes = 64;

// A whole file has no silence cut: no difference of two times exceeds this.
constexpr std::uint32_t kNoSilenceLimit = 0xFFFFFFFFu;

// A hint to the processor that bytes will soon be read; never faults, even
// past the end of a buffer.
inline void PrefetchForRead(const void* bytes)
{
    __builtin_prefetch(bytes);
}

struct MergeState {
    SeqEvent* list;
    std::uint32_t lastSlot;  // index scannedEvents: reserved for the end marker
    bool multiTrack;
    const TempoPoint* points;
    std::int32_t pointCount;
    std::int32_t tempoCursor;
    std::uint32_t lastLookupTick;
    double timeScale;
    std::uint32_t silenceLimitMs;  // kSilenceLimitMs, or kNoSilenceLimit for a whole file
    // The notes held, followed from the first time a minute has passed since
    // the last note-on: before that no silence can end the song, and most
    // songs never get there.
    detail::HeldNotes* held = nullptr;
    bool heldUnknown = false;        // no memory to follow them: the last note-on counts
    std::uint32_t followedUpTo = 0;  // the events before this slot are in held
    std::uint32_t written = 0;
    std::int32_t timeNow = 0;
    std::uint32_t timeTick = 0;  // tick of the last time computation
    std::int32_t lastNoteOnMs = 0;
    std::int32_t lastSoundMs =
        0;  // as far as followed: the last note-on, or the release leaving nothing held
    std::int32_t loopTimeMs = -1;
    std::int32_t loopIndex = -1;
    detail::MergeRecord record;
};
enum class TurnEnd : std::uint8_t { Paused, Finished, MergeOver };

// The first loop start goes first among the events of its time, so that a
// loop restarts with every event of that instant.
void PlaceLoopStart(MergeState& m)
{
    std::uint32_t at = m.written;
    std::int32_t time = m.list[at].timeMs;
    while (at > 0 && m.list[at - 1].timeMs == time) --at;
    if (at != m.written) {
        SeqEvent loop = m.list[m.written];  // a move: the bytes carry the ownership
        std::memmove(static_cast<void*>(m.list + at + 1), m.list + at, (m.written - at) * sizeof(SeqEvent));
        m.list[at] = loop;
    }
    m.record.LoopPlacedAt(at);
    // The events from at on moved one slot on; the loop start itself holds no note.
    if (m.followedUpTo > at) ++m.followedUpTo;
    m.loopIndex = static_cast<std::int32_t>(at);
    m.loopTimeMs = time;
}

// What an event does to the notes held; true when a note sounds at its time
// (struck, or released leaving nothing held).
inline bool FollowNotes(detail::HeldNotes& held, const SeqEvent& e)
{
    switch (e.kind) {
        case EventKind::NoteOn:
            held.Press(e.port, e.message);
            return true;
        case EventKind::NoteOff:
            return held.Release(e.port, e.message);
        case EventKind::Channel:
            return detail::EndsAllNotes(e.message) && held.ReleaseChannel(e.port, e.message);
        default:
            return IsResetKind(e.kind) && held.ReleaseAll();
    }
}

// Brings the notes held up to the list as written so far: each event is
// followed once, and only from the first time a minute has passed since the
// last note-on, so the merge's own loop pays nothing for it.
void FollowUp(MergeState& m)
{
    for (; m.followedUpTo < m.written; ++m.followedUpTo) {
        const SeqEvent& e = m.list[m.followedUpTo];
        if (FollowNotes(*m.held, e)) m.lastSoundMs = e.timeMs;
    }
}

// No note has been struck for a minute: the song ends unless one still
// sounds or stopped sounding less than a minute ago. Without the notes
// followed (no memory), the last note-on is all there is to go by.
[[gnu::cold, gnu::noinline]] bool SilenceEnds(MergeState& m)
{
    if (m.held == nullptr && !m.heldUnknown) {
        m.held = detail::HeldNotes::Make();
        m.heldUnknown = m.held == nullptr;
    }
    if (m.held == nullptr) return true;
    FollowUp(m);
    if (m.held->AnyHeld()) return false;
    return static_cast<std::uint32_t>(m.timeNow) - static_cast<std::uint32_t>(m.lastSoundMs) >
           m.silenceLimitMs;
}

// Stamps the event just parsed into slot `written`, from the bytes at `at`
// of track t; false ends the merge, with the reason recorded (the caller
// adds where the event lies, off the path of an event that plays).
inline bool StampEvent(MergeState& m, std::uint32_t tick, std::uint8_t port, const std::uint8_t* at,
                       const TrackCursor& t)
{
    SeqEvent* slot = m.list + m.written;
    if (tick != m.timeTick) {
        std::int64_t ms = detail::TimeAtTickWide(m.points, m.pointCount, &m.tempoCursor, &m.lastLookupTick,
                                                 m.timeScale, tick);
        m.timeTick = tick;
        // A clock that steps back (a track's ticks wrapped) or leaves the
        // signed 32-bit range cannot be played on; the song ends there.
        if (ms < m.timeNow || ms > INT32_MAX) {
            m.record.Stop(detail::StopReason::ClockEnd, *slot);
            slot->Destroy();
            return false;
        }
        m.timeNow = static_cast<std::int32_t>(ms);
    }
    if (static_cast<std::uint32_t>(m.timeNow) - static_cast<std::uint32_t>(m.lastNoteOnMs) >
        m.silenceLimitMs) {
        if (SilenceEnds(m)) {
            m.record.Stop(detail::StopReason::SilenceCut, *slot);
            slot->Destroy();
            return false;
        }
    }
    slot->timeMs = m.timeNow;
    slot->port = port == kNoPort ? 0 : port;
    if (m.written == m.lastSlot) {
        // Uncounted: dropped now, since the trailing trim may put the end
        // marker on an earlier slot and leave this one behind it.
        m.record.Stop(detail::StopReason::ListBound, *slot);
        slot->Destroy();
        return false;
    }
    // Tested in the order of how often they come: notes, other channel
    // messages, the rest.
    const EventKind kind = slot->kind;
    if (kind == EventKind::NoteOn) {
        m.lastNoteOnMs = m.timeNow;
    } else if (kind == EventKind::LoopStart) {
        if (m.loopTimeMs == -1) PlaceLoopStart(m);
    } else if (!detail::KeptAtEnd(kind)) {
        m.record.StampedUnkept(m.list, m.written, at, t);
    }
    ++m.written;
    return true;
}

// One turn of a track: its events at one tick. With several tracks the turn
// ends at the first event of a later tick, whose delta is then already read.
TurnEnd PlayTurn(MergeState& m, TrackCursor& t)
{
    detail::TrackReader reader(t);
    const std::uint32_t startTick = reader.Tick();
    std::uint8_t port = t.port;
    TurnEnd end = TurnEnd::MergeOver;
    const bool finished = detail::WalkTrack(
        reader,
        [&port](const detail::TrackReader&, const detail::MetaEvent& meta) {
            if (meta.type == detail::kMetaPort) port = meta.data[0];
            return true;  // meta events never end a turn
        },
        [&](const detail::TrackReader& next) {
            if (!m.multiTrack || next.Tick() <= startTick) return true;
            // Every other waiting track may play before this one again, and
            // with thousands of them nothing of its bytes stays cached: have
            // them fetched meanwhile.
            PrefetchForRead(next.Here());
            PrefetchForRead(next.Here() + kCacheLineBytes);
            end = TurnEnd::Paused;
            return false;
        },
        [&](detail::TrackReader& event) {
            const std::uint8_t* eventAt = event.Here();
            event.Parse<detail::Slot::Fresh>(m.list + m.written);
            if (!StampEvent(m, event.Tick(), port, eventAt, t)) {
                m.record.StoppedAt(eventAt, t);
                return false;
            }
            return true;
        });
    if (finished) end = TurnEnd::Finished;
    reader.SaveTo(t);
    t.port = port;
    return end;
}

// A marker's song time, or -1 when the song has none: looked up on a cursor
// of its own, since the merge's has moved past it.
std::int32_t MarkerTimeMs(const MergeState& m, std::uint32_t tick)
{
    if (tick == detail::kNoMarkerTick) return -1;
    std::int32_t cursor = 0;
    std::uint32_t lastTick = 0;
    const std::int64_t ms =
        detail::TimeAtTickWide(m.points, m.pointCount, &cursor, &lastTick, m.timeScale, tick);
    return ms < 0 || ms > INT32_MAX ? -1 : static_cast<std::int32_t>(ms);
}

// The song marks, the trailing trim, the end marker and the cut record;
// installs the list.
void FinishList(SmfSequence& seq, MergeState& m, LoopSearch search)
{
    SeqEvent* list = m.list;
    std::uint32_t n = m.written;
    seq.lastEventTimeMs = n == 0 ? 0 : list[n - 1].timeMs;
    if (m.loopTimeMs != -1 && seq.lastEventTimeMs - m.loopTimeMs < kLoopMinimumMs) {
        m.loopIndex = -1;
        m.loopTimeMs = -1;  // the LoopStart event itself stays
    }
    // A kept loop keeps everything: the song plays on to its last event.
    if (m.loopTimeMs == -1) {
        while (n > 0 && !detail::KeptAtEnd(list[n - 1].kind)) list[--n].Destroy();
    }
    const std::int32_t trimTimeMs = n < m.written ? list[n].timeMs : 0;
    seq.endTimeMs = n == 0 ? 0 : list[n - 1].timeMs;
    seq.events = list;
    seq.eventCount = static_cast<std::int32_t>(n);
    seq.loopIndex = m.loopIndex;
    seq.loopTimeMs = m.loopTimeMs;
    if (search == LoopSearch::Find) {
        // The tracks are read again for their markers here, never in the
        // turns: a merge that does not look for the loop pays nothing for it.
        const detail::LoopMarkers markers = detail::FindLoopMarkers(seq.tracks, seq.trackCount);
        seq.loop = detail::FindSongLoop(list, static_cast<std::int32_t>(n), seq.endTimeMs,
                                        MarkerTimeMs(m, markers.startTick), MarkerTimeMs(m, markers.endTick));
    }
    // The slots from n on own nothing: trimmed, dropped or never written.
    std::memset(static_cast<void*>(list + n), 0, (std::size_t{m.lastSlot} + 1 - n) * sizeof(SeqEvent));
    list[n].timeMs = -1;
    list[n].kind = EventKind::None;
    detail::KeepCuts(seq, m.record, detail::MergeEnd{m.timeNow, n, m.written - n, trimTimeMs});
}

// The turns, one after another, until the song ends.
bool PlayAllTurns(MergeState& m, TrackCursor* tracks, std::uint32_t count)
{
    detail::RunQueue waiting(count);
    if (!waiting.Ok()) return false;
    for (std::uint32_t i = 1; i < count; ++i) {
        if (tracks[i].pos < tracks[i].length) waiting.Place(tracks[i].tick, i);
    }
    std::uint32_t current = 0;  // track 0 plays the first turn
    for (;;) {
        TrackCursor& t = tracks[current];
        TurnEnd end = PlayTurn(m, t);
        if (end == TurnEnd::MergeOver) break;
        if (end == TurnEnd::Paused) {
            waiting.Place(t.tick, current);
        } else {
            waiting.Drop(current);
        }
        std::uint64_t next = 0;
        // No track is chosen at tick FFFFFFFF: when only such tracks are left, the song ends.
        if (!waiting.Next(&next) || detail::KeyTick(next) == detail::kSentinelTick) break;
        current = detail::KeyIndex(next);
    }
    return true;
}

}  // namespace

bool SmfSequence::MergeTracks(MergeExtent extent, LoopSearch search)
{
    if (tracks == nullptr) return false;
    if (events != nullptr) ResetEvents();  // an earlier list is released, never leaked
    std::size_t slots = static_cast<std::size_t>(scannedEvents) + 1;
    // Not zeroed: the merge writes every slot it uses, and the finish zeroes
    // the rest.
    auto* list = static_cast<SeqEvent*>(common::AllocateLargeBlock(slots * sizeof(SeqEvent)));
    if (list == nullptr) return false;

    std::uint32_t count = static_cast<std::uint32_t>(trackCount);
    MergeState m{};
    m.list = list;
    m.lastSlot = static_cast<std::uint32_t>(scannedEvents);
    m.multiTrack = count > 1;
    m.points = tempoPoints;
    m.pointCount = tempoCount;
    m.tempoCursor = tempoCursor;
    m.lastLookupTick = lastLookupTick;
    m.timeScale = timeScale;
    m.silenceLimitMs = extent == MergeExtent::WholeFile ? kNoSilenceLimit : kSilenceLimitMs;
    m.record.tracks = tracks;
    bool played = PlayAllTurns(m, tracks, count);
    std::free(m.held);
    if (!played) {
        std::free(list);
        return false;
    }
    tempoCursor = m.tempoCursor;
    lastLookupTick = m.lastLookupTick;

    FinishList(*this, m, search);
    return true;
}

}  // namespace velmidi::sequence
