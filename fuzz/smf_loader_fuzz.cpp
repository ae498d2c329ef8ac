// Loads and merges arbitrary bytes and checks what the rest of the plug-in
// relies on in a merged list; any broken promise aborts.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sequence/sequence.h"

namespace {

using velmidi::sequence::EventKind;
using velmidi::sequence::SeqEvent;
using velmidi::sequence::SmfSequence;
using velmidi::sequence::SysExBlock;

// Ends the process instead of returning an error, because libFuzzer keeps an input only when the
// run crashes; unlike assert, it also works in builds with NDEBUG.
void Require(bool ok, const char* what)
{
    if (ok) return;
    std::fprintf(stderr, "merged list broken: %s\n", what);
    std::abort();
}

// Accepts the codes 2, 16 to 23, 32 to 41 and 64 to 69. A kind added outside these ranges must be
// added here too, or the first song that uses it aborts.
bool KnownKind(EventKind k)
{
    std::uint8_t c = velmidi::sequence::KindCode(k);
    return c == 2 || (c >= 16 && c <= 23) || (c >= 32 && c <= 41) || (c >= 64 && c <= 69);
}

void CheckSysExBlock(const SeqEvent& e)
{
    const SysExBlock* b = e.sysEx;
    Require(b != nullptr, "SysEx kind without a block");
    // The bytes must start directly behind the header, so header and data form one contiguous
    // piece.
    Require(b->data == reinterpret_cast<const std::uint8_t*>(b) + sizeof(SysExBlock),
            "block data not behind header");
    // The length test comes first so that neither index is read in a block too short for both; the
    // shortest block that passes is F0 F7.
    Require(b->length >= 2 && b->data[0] == 0xF0 && b->data[b->length - 1] == 0xF7, "block not F0 ... F7");
    Require(b->bytesRecorded == 0 && b->flags == 0 && b->user == 0 && b->next == 0 && b->offset == 0,
            "block header not zero");
    // Classifies the same bytes afresh in a scratch event, so a kind that has drifted from its
    // block shows up.
    SeqEvent again{};
    again.SetSysEx(b->data, b->length, false);
    Require(again.kind == e.kind, "SysEx kind differs from its bytes");
    again.Destroy();
}

void CheckKind(const SeqEvent& e)
{
    Require(KnownKind(e.kind), "unknown kind");
    if (velmidi::sequence::OwnsSysEx(e.kind)) {
        CheckSysExBlock(e);
        return;
    }
    SeqEvent again{};
    again.SetShortMessage(e.message);
    // A None event holds either nothing or an invalid short message: both classify as None again.
    Require(again.kind == e.kind, "kind differs from message");
    if (e.kind != EventKind::None) Require((e.message >> 24) == 0, "short message above 24 bits");
}

// Checks the array in three parts: n events, one end marker at index n, then zeroed slots up to
// and including scannedEvents. With n = 3 and scannedEvents = 5, the marker is slot 3 and slots 4
// and 5 must be zero.
void CheckMergedList(const SmfSequence& seq)
{
    const SeqEvent* ev = seq.events;
    std::int32_t n = seq.eventCount;
    Require(ev != nullptr, "no list");
    Require(n >= 0 && n <= seq.scannedEvents, "eventCount above scannedEvents");
    // Starting from 0 also rejects a negative time on the first event; equal times pass.
    std::int32_t previous = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        Require(ev[i].timeMs >= previous, "time decreases");
        previous = ev[i].timeMs;
        CheckKind(ev[i]);
    }
    const SeqEvent& marker = ev[n];
    Require(marker.timeMs == -1 && marker.kind == EventKind::None && marker.sysEx == nullptr, "end marker");
    SeqEvent zero{};
    for (std::int32_t i = n + 1; i <= seq.scannedEvents; ++i) {
        Require(std::memcmp(&ev[i], &zero, sizeof zero) == 0, "slot behind the end marker not zero");
    }
    Require(seq.endTimeMs == (n ? ev[n - 1].timeMs : 0), "endTimeMs");
    Require(seq.lastEventTimeMs >= seq.endTimeMs, "lastEventTimeMs");
    if (seq.loopIndex >= 0) {
        Require(seq.loopIndex < n && ev[seq.loopIndex].kind == EventKind::LoopStart, "loopIndex");
        Require(ev[seq.loopIndex].timeMs == seq.loopTimeMs, "loopTimeMs");
        // The loop start must be the first event at its time: for a loop at 1000 ms, the event
        // before it may be at 999 but not at 1000. Index 0 has no predecessor to read.
        Require(seq.loopIndex == 0 || ev[seq.loopIndex - 1].timeMs < seq.loopTimeMs, "loop start not first");
        // The length is measured to lastEventTimeMs, not endTimeMs: a loop start at 1000 ms needs
        // a last event at 1500 or later.
        Require(seq.lastEventTimeMs - seq.loopTimeMs >= 500, "short loop kept");
    } else {
        Require(seq.loopTimeMs == -1, "loop time without index");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > UINT32_MAX) return 0;
    SmfSequence seq;
    if (!seq.Load(data, static_cast<std::uint32_t>(size))) return 0;
    Require(seq.tracks != nullptr && seq.trackCount > 0, "loaded without tracks");
    for (std::int32_t t = 0; t < seq.trackCount; ++t) {
        // Tracks point into the caller's bytes, so data must outlive seq. An empty track's pointer
        // is not checked.
        const auto& c = seq.tracks[t];
        Require(c.length == 0 || (c.data >= data && c.data + c.length <= data + size),
                "track outside the file");
    }
    Require(seq.MergeTracks(), "a loaded song does not merge");
    CheckMergedList(seq);
    return 0;
}
