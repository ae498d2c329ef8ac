// Loads and merges arbitrary bytes, and checks the merge's cut record
// against a count of its own: every event the loader can read is either in
// the merged list or said lost by a cut, and so is every note-on.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "sequence/sequence.h"

namespace {

using velmidi::sequence::CutKind;
using velmidi::sequence::EventKind;
using velmidi::sequence::MergeExtent;
using velmidi::sequence::SmfSequence;
using velmidi::sequence::SongCut;
using velmidi::sequence::TrackCursor;

// Balances two independent readings of one song. The fuzzer entry loads the input, has CountTrack
// parse the track bytes the loader kept, merges, and lets CheckRecord add the merged events to
// those the cuts report as lost; the sums must equal the count. This is done for both merge
// extents, each on a freshly loaded sequence. A broken rule prints its name and aborts, which the
// fuzzer reports as a crash.
void Require(bool ok, const char* what)
{
    if (ok) return;
    std::fprintf(stderr, "cut record broken: %s\n", what);
    std::abort();
}

// Notes are a subset of events, so a note-on adds to both.
struct Count {
    std::uint64_t events = 0;
    std::uint64_t notes = 0;
};

// A quantity of at most 4 bytes inside [pos, end); false when there is none.
bool ReadQuantity(const std::uint8_t* d, std::uint32_t end, std::uint32_t* pos, std::uint32_t* value)
{
    *value = 0;
    for (int i = 0; i < 4 && *pos < end; ++i) {
        const std::uint8_t b = d[(*pos)++];
        *value = (*value << 7) | (b & 0x7Fu);
        if ((b & 0x80) == 0) return true;
    }
    // Either the bytes ran out or the fourth still had its continuation bit set. pos has moved by
    // then, so callers give up on the track.
    return false;
}

// The events of the part of a track that the loader kept, read byte by
// byte with every bound tested.
void CountTrack(const TrackCursor& t, Count* count)
{
    const std::uint8_t* d = t.data;
    const std::uint32_t end = t.length;
    std::uint32_t pos = 0;
    std::uint8_t running = 0;
    while (pos < end) {
        std::uint32_t value = 0;
        if (!ReadQuantity(d, end, &pos, &value) || pos >= end) return;
        const std::uint8_t first = d[pos];
        // Meta events are stepped over uncounted, and leave the running status as it was.
        if (first == 0xFF) {
            pos += 2;
            if (pos > end || !ReadQuantity(d, end, &pos, &value)) return;
            pos += value;
            continue;
        }
        // Counted before its length or data is tested, so an event cut short by the track's end
        // still counts once.
        ++count->events;
        if (first == 0xF0 || first == 0xF7) {
            ++pos;
            if (!ReadQuantity(d, end, &pos, &value)) return;
            pos += value;
            continue;
        }
        // A first byte below 0x80 is already data, and the message reuses the last status.
        if (first & 0x80) {
            running = first;
            ++pos;
        }
        // Only statuses 0xC0 to 0xDF, program change and channel pressure, carry a single data
        // byte.
        const bool twoBytes = (running & 0xE0) != 0xC0;
        if (pos + (twoBytes ? 2 : 1) > end) return;
        // Velocity 0 means note-off, so it is no note. Reading d[pos + 1] is within bounds because
        // a 0x9n status has had two bytes tested just above.
        if ((running & 0xF0) == 0x90 && d[pos] < 0x80 && d[pos + 1] != 0 && d[pos + 1] < 0x80) ++count->notes;
        pos += twoBytes ? 2 : 1;
    }
}

void CheckRecord(const SmfSequence& seq, const Count& file, MergeExtent extent)
{
    Require(seq.cutCount >= 0, "no record");
    Count accounted;
    accounted.events = static_cast<std::uint64_t>(seq.eventCount);
    for (std::int32_t i = 0; i < seq.eventCount; ++i)
        accounted.notes += seq.events[i].kind == EventKind::NoteOn;
    // The record's order is checked through these counters: damaged tracks first, then at most one
    // end, then at most one trim.
    int ends = 0, trims = 0, damaged = 0;
    for (std::int32_t i = 0; i < seq.cutCount; ++i) {
        const SongCut& cut = seq.cuts[i];
        accounted.events += cut.eventsLost;
        accounted.notes += cut.notesLost;
        switch (cut.kind) {
            case CutKind::DamagedTrack:
                Require(ends == 0 && trims == 0, "damaged track out of order");
                // Unread bytes of a damaged track lie outside the part CountTrack reads, so they
                // are given in bytes and add no lost events.
                Require(cut.bytesUnread > 0 && cut.eventsLost == 0 && cut.notesLost == 0, "damaged track");
                Require(cut.track >= 0 && cut.track < seq.trackCount, "damaged track's index");
                ++damaged;
                break;
            case CutKind::TrailingTrim:
                // A trim may drop events but no note-ons, and only when the sequence has no loop
                // time.
                Require(seq.loopTimeMs == -1, "trim beside a kept loop");
                Require(cut.eventsLost > 0 && cut.notesLost == 0, "trim");
                ++trims;
                break;
            case CutKind::SilenceCut:
                Require(extent == MergeExtent::SongLength, "silence cut of a whole file");
                [[fallthrough]];
            // Any other kind ends the song early, and must have lost at least one event.
            default:
                Require(trims == 0, "end after the trim");
                Require(cut.eventsLost > 0, "an end that loses nothing");
                ++ends;
                break;
        }
        Require(cut.fileOffset < seq.fileSize || cut.track < 0, "offset outside the file");
    }
    Require(ends <= 1 && trims <= 1, "more than one end or trim");
    Require(damaged <= seq.trackCount, "more damaged tracks than tracks");
    // For example, 10 events in the file balance as 7 merged, 2 lost to an end and 1 to a trim.
    Require(accounted.events == file.events, "events neither merged nor said lost");
    Require(accounted.notes == file.notes, "notes neither merged nor said lost");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Load takes a 32-bit length, so a longer input would be truncated by the cast.
    if (size > UINT32_MAX) return 0;
    for (MergeExtent extent : {MergeExtent::SongLength, MergeExtent::WholeFile}) {
        SmfSequence seq;
        // Input that does not load is no failure; once loaded, though, a song must merge.
        if (!seq.Load(data, static_cast<std::uint32_t>(size))) return 0;
        Count file;
        for (std::int32_t t = 0; t < seq.trackCount; ++t) CountTrack(seq.tracks[t], &file);
        Require(seq.MergeTracks(extent), "a loaded song does not merge");
        CheckRecord(seq, file, extent);
    }
    return 0;
}
