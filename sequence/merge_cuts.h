#pragma once
// The merge's own record of what it leaves out: kept while it runs at the
// cost of a compare an event, and written out once it ends, so that every
// report of a cut says what the merge really did.

#include <cstdint>

#include "sequence/sequence.h"

namespace velmidi::sequence::detail {

// The kinds that end a song: what sounds or shows. The trailing trim
// removes every other kind from the end of the list.
inline bool KeptAtEnd(EventKind kind)
{
    return IsChannelKind(kind) || kind == EventKind::ScTextDisplay || kind == EventKind::XgTextDisplay ||
           kind == EventKind::ScDotDisplay;
}

enum class StopReason : std::uint8_t { None, SilenceCut, ClockEnd, ListBound };

struct MergeRecord {
    static constexpr std::uint32_t kNoTrim = 0xFFFFFFFFu;

    const TrackCursor* tracks = nullptr;
    StopReason stop = StopReason::None;
    const std::uint8_t* stopAt = nullptr;  // the first event not played
    const TrackCursor* stopTrack = nullptr;
    bool stopWasNote = false;
    // The first slot of the last run of events that the trailing trim would
    // remove, and where that event came from; at the end the run is the
    // trim's when it starts where the trim does.
    std::uint32_t trimFrom = kNoTrim;
    const std::uint8_t* trimAt = nullptr;
    const TrackCursor* trimTrack = nullptr;

    // An event the trim would remove was put in slot index: it begins a run
    // unless the slot before holds one too. Kept events cost no more than
    // the test of their kind.
    void StampedUnkept(const SeqEvent* list, std::uint32_t index, const std::uint8_t* at,
                       const TrackCursor& t)
    {
        if (index != 0 && !KeptAtEnd(list[index - 1].kind)) return;
        trimFrom = index;
        trimAt = at;
        trimTrack = &t;
    }

    // The loop start now lies at slot `at`, and the events from there on
    // one slot later. A run it splits no longer starts at trimFrom.
    void LoopPlacedAt(std::uint32_t at)
    {
        if (trimFrom != kNoTrim && trimFrom >= at) ++trimFrom;
    }

    void Stop(StopReason reason, const SeqEvent& e)
    {
        stop = reason;
        stopWasNote = e.kind == EventKind::NoteOn;
    }
    void StoppedAt(const std::uint8_t* at, const TrackCursor& t)
    {
        stopAt = at;
        stopTrack = &t;
    }
};

// What the finish of the merge knows beside the record.
struct MergeEnd {
    std::int32_t timeNowMs;   // the song time the merge reached
    std::uint32_t kept;       // events in the list
    std::uint32_t trimmed;    // events the trailing trim removed
    std::int32_t trimTimeMs;  // the first one's time
};

// Writes the cuts into seq.cuts and seq.cutCount: the tracks the loader
// ended early, the end of the merge with everything it did not reach, the
// trailing trim. Reads the tracks' final cursors.
void KeepCuts(SmfSequence& seq, const MergeRecord& record, const MergeEnd& end);

}  // namespace velmidi::sequence::detail
