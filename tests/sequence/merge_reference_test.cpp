// The merge picks its next track from a queue of waiting tracks. This compares it, event by
// event, with a plain merge that walks the list of live tracks on every turn,
// on random songs of up to thousands of tracks.

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "merged_song.h"
#include "sequence/track_reader.h"

namespace velmidi::sequence {
namespace {

using namespace velmidi::testing;

// One event copied out of the reference list. It holds its own payload bytes, so it stays valid
// after ReferenceMerge has destroyed and freed that list.
struct ReferenceEvent {
    std::int32_t timeMs;
    std::uint8_t port;
    EventKind kind;
    Bytes payload;
};

// loopIndex and loopTimeMs are set and cleared together, -1 meaning no loop. lastEventTimeMs is
// taken before the trailing trim, endTimeMs after it.
struct ReferenceResult {
    std::vector<ReferenceEvent> events;
    std::int32_t loopIndex = -1;
    std::int32_t loopTimeMs = -1;
    std::int32_t endTimeMs = 0;
    std::int32_t lastEventTimeMs = 0;
};

// Reads one turn of a track into list; false when the merge is over. The
// track's bytes are read with the merge's own reader: what is compared here
// is the order of the turns and what each event does to the list.
bool ReferenceTurn(SmfSequence& seq, TrackCursor& c, SeqEvent* list, std::uint32_t& written,
                   std::int32_t& time, std::uint32_t& timeTick, std::int32_t& lastNoteOn, ReferenceResult& r)
{
    detail::TrackReader reader(c);
    // The turn lasts while the next event's tick is not past start, so a track gives out all its
    // events of one tick before another track is looked at. A lone track has nothing to wait for
    // and runs on in one turn.
    const std::uint32_t start = c.tick;
    bool over = false;
    detail::WalkTrack(
        reader,
        [&c](const detail::TrackReader&, const detail::MetaEvent& meta) {
            if (meta.type == 0x21) c.port = meta.data[0];
            return true;
        },
        [&](const detail::TrackReader& next) { return next.Tick() <= start || seq.trackCount == 1; },
        [&](detail::TrackReader& event) {
            SeqEvent& e = list[written];
            event.Parse(&e);
            // The tempo map is asked only when the tick changes. The caller keeps time and
            // timeTick between turns, so tracks with events at the same tick share one answer.
            if (event.Tick() != timeTick) {
                time = seq.TimeAtTick(event.Tick());
                timeTick = event.Tick();
            }
            if (static_cast<std::uint32_t>(time - lastNoteOn) > 59999) {
                e.Destroy();
                over = true;
                return false;
            }
            e.timeMs = time;
            e.port = c.port == 0xFF ? 0 : c.port;
            if (e.kind == EventKind::NoteOn) {
                lastNoteOn = time;
            } else if (e.kind == EventKind::LoopStart && r.loopTimeMs == -1) {
                // The first loop start goes in front of all events at its own time. With times 0,
                // 1000, 1000 in the list and the loop start at 1000, written is 3 and at stops at
                // 1; slots 1 and 2 move to 2 and 3.
                std::uint32_t at = written;
                while (at > 0 && list[at - 1].timeMs == time) --at;
                // The new event sits in the last slot the memmove writes to, so it is set aside
                // first.
                SeqEvent loop = list[written];
                std::memmove(static_cast<void*>(list + at + 1), list + at, (written - at) * sizeof(SeqEvent));
                list[at] = loop;
                r.loopIndex = static_cast<std::int32_t>(at);
                r.loopTimeMs = time;
            }
            // The list has one slot more than scannedEvents, so an event parsed when the list is
            // full still lands inside it. It is not counted, and the merge ends.
            if (written == static_cast<std::uint32_t>(seq.scannedEvents)) {
                over = true;
                return false;
            }
            ++written;
            return true;
        });
    reader.SaveTo(c);
    // A turn that merely pauses or uses up its track returns true. False is for the cut and the
    // full list, which end the merge for all tracks.
    return !over;
}

ReferenceResult ReferenceMerge(SmfSequence& seq)
{
    ReferenceResult r;
    // Zeroed because the loop at the end calls Destroy on every slot, including those no event was
    // ever read into.
    auto* list = static_cast<SeqEvent*>(std::calloc(seq.scannedEvents + 1, sizeof(SeqEvent)));
    TrackCursor* t = seq.tracks;
    std::vector<std::int32_t> next(seq.trackCount);  // the live tracks, linked
    for (std::int32_t k = 0; k < seq.trackCount; ++k) next[k] = k + 1 < seq.trackCount ? k + 1 : -1;
    // Track 0 takes the first turn without being chosen. Tick 0 is taken as 0 ms, and the wait for
    // a first note-on also counts from there.
    std::int32_t head = 0, current = 0, time = 0, lastNoteOn = 0;
    std::uint32_t written = 0, timeTick = 0;
    while (ReferenceTurn(seq, t[current], list, written, time, timeTick, lastNoteOn, r)) {
        std::int32_t chosen = -1, previous = -1;
        // The links keep the tracks in index order and the comparison is strict, so among equal
        // ticks the lowest track wins.
        std::uint32_t best = 0xFFFFFFFF;
        for (std::int32_t k = head; k != -1; k = next[k]) {
            if (t[k].pos >= t[k].length) {
                (previous == -1 ? head : next[previous]) = next[k];
                // previous stays on the last live track, so that several spent tracks in a row are
                // unlinked one after another.
                continue;
            }
            if (t[k].tick < best) best = t[k].tick, chosen = k;
            previous = k;
        }
        if (chosen == -1) break;
        current = chosen;
    }
    std::uint32_t n = written;
    r.lastEventTimeMs = n ? list[n - 1].timeMs : 0;
    // This must come before the trim, which runs only when there is no loop. A loop start at 1000
    // ms with the last event at 1400 is dropped; with the last event at 1500 it stays.
    if (r.loopTimeMs != -1 && r.lastEventTimeMs - r.loopTimeMs < 500) r.loopIndex = r.loopTimeMs = -1;
    auto kept = [](EventKind k) { return IsChannelKind(k) || (KindCode(k) >= 37 && KindCode(k) <= 39); };
    while (r.loopTimeMs == -1 && n > 0 && !kept(list[n - 1].kind)) list[--n].Destroy();
    r.endTimeMs = n ? list[n - 1].timeMs : 0;
    for (std::uint32_t i = 0; i < n; ++i)
        r.events.push_back({list[i].timeMs, list[i].port, list[i].kind, PayloadOf(list[i])});
    // The bound includes the spare slot, which may hold the event that found the list full.
    for (std::uint32_t i = 0; i <= static_cast<std::uint32_t>(seq.scannedEvents); ++i) list[i].Destroy();
    std::free(list);
    return r;
}

// A random track: notes, controllers (loop starts among them), programs,
// running status, SysEx, ports, tempo and text, at small random deltas.
Bytes RandomTrack(std::mt19937& rng, int events)
{
    // Gives 0 to n - 1 straight from the generator. The standard fixes the output of mt19937 but
    // not that of its distributions, so the songs are the same with every library.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Bytes track;
    std::uint8_t running = 0;
    for (int i = 0; i < events; ++i) {
        int d = pick(10);
        Bytes delta = Delta(d < 4 ? 0 : d < 8 ? pick(40) : pick(2000));
        std::uint8_t ch = static_cast<std::uint8_t>(pick(16));
        std::uint8_t key = static_cast<std::uint8_t>(pick(128));
        Bytes event;
        switch (pick(12)) {
            case 0:
                // Running status is used only after statuses 0x80 to 0xBF, whose messages take two
                // data bytes. A program change takes one, and the second byte would be read as the
                // next delta.
                event = running >= 0x80 && running < 0xC0 ? Data(key, 1) : NoteOn(ch, key, 1);
                break;
            case 1:
                event = Control(ch, pick(8) == 0 ? 111 : key, 5);
                break;
            case 2:
                event = Program(ch, key);
                break;
            case 3:
                event = SysEx(pick(2) ? GsResetMessage(static_cast<std::uint8_t>(pick(128)))
                                      : GmSystemOnMessage());
                break;
            case 4:
                event = Port(static_cast<std::uint8_t>(pick(4)));
                break;
            case 5:
                event = Tempo(static_cast<std::uint32_t>(200000 + pick(800000)));
                break;
            case 6:
                event = Text(0x01, "t");
                break;
            case 7:
                event = NoteOff(ch, key);
                break;
            default:
                // The velocity can be 0, which MIDI treats as a note-off.
                event = NoteOn(ch, key, static_cast<std::uint8_t>(pick(128)));
                break;
        }
        // A running-status event starts with a data byte, and meta and SysEx events start at 0xF0
        // or above; all of these leave the remembered status as it was.
        if (event[0] >= 0x80 && event[0] < 0xF0) running = event[0];
        track = Concat({track, delta, event});
    }
    return Concat({track, Delta(0), EndOfTrack()});
}

void ExpectSameAsReference(const Bytes& smf)
{
    MergedSong fast(smf);
    ASSERT_TRUE(fast.merged);
    // The bytes are loaded a second time because a merge uses up the track cursors.
    SmfSequence plain;
    ASSERT_TRUE(plain.Load(smf.data(), static_cast<std::uint32_t>(smf.size())));
    ReferenceResult want = ReferenceMerge(plain);

    // Checked first, since the loop indexes want.events by the fast merge's count. A failed ASSERT
    // leaves only this helper, and the caller goes on with the next song.
    ASSERT_EQ(fast.seq.eventCount, static_cast<std::int32_t>(want.events.size()));
    for (std::int32_t i = 0; i < fast.seq.eventCount; ++i) {
        const SeqEvent& e = fast[i];
        const ReferenceEvent& w = want.events[static_cast<std::size_t>(i)];
        ASSERT_EQ(TimeOf(e), w.timeMs) << "event " << i;
        ASSERT_EQ(e.port, w.port) << "event " << i;
        ASSERT_EQ(e.kind, w.kind) << "event " << i;
        ASSERT_EQ(PayloadOf(e), w.payload) << "event " << i;
    }
    EXPECT_EQ(fast.seq.loopIndex, want.loopIndex);
    EXPECT_EQ(fast.seq.loopTimeMs, want.loopTimeMs);
    EXPECT_EQ(fast.seq.endTimeMs, want.endTimeMs);
    EXPECT_EQ(fast.seq.lastEventTimeMs, want.lastEventTimeMs);
}

TEST(MergeReference, QueueOrderEqualsThePlainWalkOnRandomSongs)
{
    struct Case {
        const char* name;
        int songs;
        int minTracks;
        int maxTracks;
        int maxEvents;
    };
    const Case cases[] = {
        {"one track", 20, 1, 1, 400},
        {"a few tracks", 40, 1, 8, 200},
        {"hundreds of tracks", 8, 1, 400, 40},
        {"thousands of short tracks", 2, 1, 3000, 6},
        // Over a thousand longer tracks, with turns enough for most to wait in the tree.
        {"a thousand longer tracks", 2, 600, 1200, 40},
    };
    // One generator serves all cases in turn, so changing a case also changes the songs of those
    // after it.
    std::mt19937 rng(20261222);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int song = 0; song < c.songs; ++song) {
            SCOPED_TRACE(song);
            int tracks =
                c.minTracks + static_cast<int>(rng() % static_cast<unsigned>(c.maxTracks - c.minTracks + 1));
            SmfBuilder smf(1, static_cast<std::uint16_t>(96 + rng() % 400));
            for (int t = 0; t < tracks; ++t) {
                // Some tracks are empty or end with a cut.
                int events = static_cast<int>(rng() % static_cast<unsigned>(c.maxEvents + 1));
                Bytes track = RandomTrack(rng, events);
                // Halving removes the end-of-track event and can split an event in two.
                if (rng() % 16 == 0) track.resize(track.size() / 2);
                smf.Track(track);
            }
            ExpectSameAsReference(smf.Build());
        }
    }
}

}  // namespace
}  // namespace velmidi::sequence
