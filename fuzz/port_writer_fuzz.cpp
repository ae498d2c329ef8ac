// Splits a fuzzed song into its ports, writes each port's list as the per-port
// file a renderer is given, loads that file back whole and compares: every
// event the writer keeps comes back in order, with its bytes, within a
// millisecond of its time, and on its port when port changes are written;
// only the tail that every merge trims may be missing, and a loop start may
// move ahead of the events at its time.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sequence/sequence.h"
#include "split/split.h"

namespace {

using velmidi::sequence::EventKind;
using velmidi::sequence::KindCode;
using velmidi::sequence::OwnsSysEx;
using velmidi::sequence::SeqEvent;
using velmidi::sequence::SmfSequence;

void Require(bool ok, const char* what)
{
    if (ok) return;
    std::fprintf(stderr, "per-port file round trip: %s\n", what);
    std::abort();
}

// What the writer puts in a file: MIDI kinds, SysEx only with a whole block.
bool Written(const SeqEvent& e)
{
    if (KindCode(e.kind) < 16) return false;
    return !OwnsSysEx(e.kind) || (e.sysEx != nullptr && e.sysEx->length >= 2);
}

// The kinds a merge drops from the end of a song when it keeps no loop.
bool TrimmedAtEnd(EventKind kind)
{
    using enum EventKind;
    return !velmidi::sequence::IsChannelKind(kind) && kind != ScTextDisplay && kind != XgTextDisplay &&
           kind != ScDotDisplay;
}

bool SameBytes(const SeqEvent& a, const SeqEvent& b)
{
    if (a.kind != b.kind) return false;
    if (!OwnsSysEx(a.kind)) return a.message == b.message;
    return a.sysEx->length == b.sysEx->length &&
           std::memcmp(a.sysEx->data, b.sysEx->data, a.sysEx->length) == 0;
}

// A per-port file counts 19.2 ticks a millisecond in a 32-bit clock: an event
// past this song time (62 hours, behind a note held that long) cannot come
// back from it, and a reader's clock wraps there.
constexpr std::int64_t kLastWritableMs = 0xFFFFFFFFll * 10 / 192;

// Compares the written events whose loop-start mark is isLoopStart, in order:
// the merge moves a loop start ahead of the other events at its time, so the
// two kinds keep their order only among themselves.
void CompareReloaded(SeqEvent* const* list, std::int32_t count, bool writePortChanges,
                     const SmfSequence& back, bool isLoopStart)
{
    std::int32_t j = 0;
    auto nextBack = [&]() {
        while (j < back.eventCount && (back.events[j].kind == EventKind::LoopStart) != isLoopStart) ++j;
        return j;
    };
    for (std::int32_t i = 0; i < count; ++i) {
        const SeqEvent& want = *list[i];
        if (want.timeMs > kLastWritableMs) return;
        if (!Written(want) || (want.kind == EventKind::LoopStart) != isLoopStart) continue;
        if (nextBack() == back.eventCount) {
            // The merge trims what follows the last channel event or display; nothing else may be missing.
            Require(TrimmedAtEnd(want.kind), "an event missing");
            continue;
        }
        const SeqEvent& got = back.events[j++];
        Require(SameBytes(got, want), "an event's bytes differ");
        const std::int64_t drift = std::int64_t{got.timeMs} - want.timeMs;
        Require(drift >= -1 && drift <= 1, "an event moved in time");
        if (writePortChanges)
            Require(got.port == velmidi::split::PortIndex(want.port), "an event on another port");
    }
    Require(nextBack() == back.eventCount, "an event that was not written");
}

void RoundTrip(SeqEvent* const* list, std::int32_t count, bool writePortChanges)
{
    velmidi::split::SmfByteBuffer buffer;
    if (!velmidi::split::BuildPortSmf(list, count, writePortChanges, buffer)) {
        velmidi::split::SmfBufferFree(buffer);
        return;
    }
    Require(buffer.length <= UINT32_MAX, "a file past 4 GiB");
    SmfSequence back;
    Require(back.Load(buffer.data, static_cast<std::uint32_t>(buffer.length)),
            "the written file does not load");
    Require(back.MergeTracks(velmidi::sequence::MergeExtent::WholeFile), "the written file does not merge");
    CompareReloaded(list, count, writePortChanges, back, false);
    CompareReloaded(list, count, writePortChanges, back, true);
    back.ResetEvents();
    back.ResetFile();
    velmidi::split::SmfBufferFree(buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > UINT32_MAX) return 0;
    const bool writePortChanges = (data[0] & 1) != 0;
    SmfSequence seq;
    if (!seq.Load(data + 1, static_cast<std::uint32_t>(size - 1))) return 0;
    if (!seq.MergeTracks()) return 0;
    velmidi::split::PortCensus census =
        velmidi::split::TakePortCensus(seq.events, seq.eventCount, velmidi::split::PortMode::SplitPerPort);
    velmidi::split::CreatedEvents created;
    if (velmidi::split::BuildPortLists(seq.events, seq.eventCount, velmidi::split::PortMode::SplitPerPort,
                                       census, created)) {
        for (const auto& slot : census.slots) {
            if (slot.events != nullptr) RoundTrip(slot.events, slot.filled, writePortChanges);
        }
        velmidi::split::FreePortLists(census);
    }
    velmidi::split::FreeCreatedEvents(created);
    return 0;
}
