// The loop a game song marks: markers, the CC110/CC111 pair, EMIDI's CC116
// and CC117, CC111 alone, the order among them and what is no loop.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "merged_song.h"

namespace velmidi::sequence {
namespace {

using namespace velmidi::testing;

// Checks which loop a merge finds in a song and where the loop's body starts and ends. Songs are
// written as events at millisecond times; TrackOf sorts them and turns the times into deltas, and
// the SmfBuilder file is merged through MergedSong with the loop search on. The first test
// compares the convention, the times and the event indices, and the second holds the separate
// loopTimeMs and loopIndex against the new result. Times work as ticks only because the tracks'
// tempo and the files' division of 1000 fit together.
struct At {
    std::uint32_t ms;
    Bytes bytes;
};

// A track from events at song times; one tick is one millisecond.
Bytes TrackOf(std::vector<At> events)
{
    // Sorting keeps the unsigned subtraction below from wrapping. It is stable, so events at one
    // time stay in the order given: a mark that With adds at 2000 ms follows the note-on at 2000
    // ms.
    std::stable_sort(events.begin(), events.end(), [](const At& a, const At& b) { return a.ms < b.ms; });
    // One second per quarter makes a tick a millisecond only in a file of 1000 ticks per quarter,
    // so callers must build with SmfBuilder(1, 1000).
    Bytes track = Concat({Delta(0), Tempo(1000000)});
    std::uint32_t now = 0;
    for (const At& e : events) {
        Bytes delta = Delta(e.ms - now);
        track.insert(track.end(), delta.begin(), delta.end());
        track.insert(track.end(), e.bytes.begin(), e.bytes.end());
        now = e.ms;
    }
    // Placed at the time of the last event, so the track gains no extra length.
    Bytes end = Concat({Delta(0), EndOfTrack()});
    track.insert(track.end(), end.begin(), end.end());
    return track;
}

// Notes every 500 ms, each held 400 ms, the last one released at 4000 ms.
std::vector<At> Notes()
{
    std::vector<At> notes;
    // Eight notes, from 0 to 3500 ms.
    for (std::uint32_t t = 0; t <= 3500; t += 500) {
        notes.push_back({t, NoteOn(0, 60, 100)});
        // The last note is held 500 ms instead of 400 to end the song on 4000 ms, the end time
        // expected of every loop that runs to the song's end.
        notes.push_back({t == 3500 ? 4000 : t + 400, NoteOff(0, 60)});
    }
    return notes;
}

// The marks go behind the notes whatever their times; TrackOf puts them in place later.
std::vector<At> With(std::vector<At> marks)
{
    std::vector<At> events = Notes();
    events.insert(events.end(), marks.begin(), marks.end());
    return events;
}

At Marker(std::uint32_t ms, std::string_view text)
{
    return {ms, Text(0x06, text)};
}
// Channel and value are both 0 for every mark, so only the controller number and the time tell the
// marks apart.
At Cc(std::uint32_t ms, std::uint8_t controller)
{
    return {ms, Control(0, controller, 0)};
}

TEST(SongLoop, EachConventionAndTheOrderAmongThem)
{
    struct Case {
        const char* name;
        std::vector<At> conductor;  // a track of its own, read before the notes' track
        std::vector<At> song;
        LoopConvention convention;
        // Both times are -1 when no loop is expected.
        std::int32_t startMs;
        std::int32_t endMs;
        bool endsWithSong;  // the body runs to the last event
    };
    // The shortest-body rule in numbers: CC111 at 3600 ms leaves 400 ms before the end at 4000 ms,
    // too little for a loop. A loopStart at 3800 ms leaves 200 ms, so the search goes on to CC111
    // at 1000 ms. Marker texts must match as a whole, apart from case: neither "loop" nor
    // "loopStarts" counts.
    const Case cases[] = {
        {"markers",
         {},
         With({Marker(2000, "loopStart"), Marker(3000, "loopEnd")}),
         LoopConvention::Markers,
         2000,
         3000,
         false},
        {"markers in any case",
         {},
         With({Marker(1000, "LoopStart"), Marker(3000, "LOOPEND")}),
         LoopConvention::Markers,
         1000,
         3000,
         false},
        {"marker start alone runs to the end",
         {},
         With({Marker(2000, "loopStart")}),
         LoopConvention::Markers,
         2000,
         4000,
         true},
        {"markers in a conductor track",
         {Marker(1500, "loopStart"), Marker(3500, "loopEnd")},
         Notes(),
         LoopConvention::Markers,
         1500,
         3500,
         false},
        {"controller 110 and 111",
         {},
         With({Cc(1000, 110), Cc(3000, 111)}),
         LoopConvention::Cc110Cc111,
         1000,
         3000,
         false},
        {"controller 110 alone runs to the end",
         {},
         With({Cc(1000, 110)}),
         LoopConvention::Cc110Cc111,
         1000,
         4000,
         true},
        {"EMIDI 116 and 117",
         {},
         With({Cc(500, 116), Cc(3500, 117)}),
         LoopConvention::Emidi,
         500,
         3500,
         false},
        {"controller 111 alone", {}, With({Cc(2000, 111)}), LoopConvention::Cc111, 2000, 4000, true},
        {"markers come first",
         {},
         With({Cc(1000, 110), Cc(3000, 111), Marker(500, "loopStart"), Marker(2500, "loopEnd")}),
         LoopConvention::Markers,
         500,
         2500,
         false},
        {"the pair comes before EMIDI",
         {},
         With({Cc(500, 116), Cc(3500, 117), Cc(1000, 110), Cc(3000, 111)}),
         LoopConvention::Cc110Cc111,
         1000,
         3000,
         false},
        {"EMIDI comes before 111 alone",
         {},
         With({Cc(2000, 111), Cc(1000, 116), Cc(3000, 117)}),
         LoopConvention::Emidi,
         1000,
         3000,
         false},
        {"a body under half a second is no loop",
         {},
         With({Cc(3600, 111)}),
         LoopConvention::None,
         -1,
         -1,
         false},
        {"a marker past the song is no loop",
         {},
         With({Marker(70000, "loopStart")}),
         LoopConvention::None,
         -1,
         -1,
         false},
        {"an unusable mark gives way to the next",
         {},
         With({Marker(3800, "loopStart"), Cc(1000, 111)}),
         LoopConvention::Cc111,
         1000,
         4000,
         true},
        {"other markers mark nothing",
         {},
         With({Marker(1000, "loop"), Marker(2000, "loopStarts")}),
         LoopConvention::None,
         -1,
         -1,
         false},
        {"no mark", {}, Notes(), LoopConvention::None, -1, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmfBuilder smf(1, 1000);
        // Added first so that its marks are read ahead of the notes. Without conductor events the
        // file has just the one track.
        if (!c.conductor.empty()) smf.Track(TrackOf(c.conductor));
        smf.Track(TrackOf(c.song));
        const testing::Bytes bytes = smf.Build();
        // A merge that does not ask for the loop leaves it unfound.
        MergedSong plain(bytes);
        ASSERT_TRUE(plain.merged);
        EXPECT_EQ(plain.seq.loop.convention, LoopConvention::None);
        EXPECT_EQ(plain.seq.loop.startIndex, -1);
        MergedSong s(bytes, MergeExtent::SongLength, LoopSearch::Find);
        ASSERT_TRUE(s.merged);
        const SongLoop& loop = s.seq.loop;
        EXPECT_EQ(loop.convention, c.convention);
        EXPECT_EQ(loop.startMs, c.startMs);
        EXPECT_EQ(loop.endMs, c.endMs);
        // With both indices at -1 there is no event to look at, so the checks below are skipped.
        if (c.convention == LoopConvention::None) {
            EXPECT_EQ(loop.startIndex, -1);
            EXPECT_EQ(loop.endIndex, -1);
            continue;
        }
        // The body's indices bound exactly the events of its times.
        ASSERT_GE(loop.startIndex, 0);
        // These are ASSERTs because the lines below use the indices to read events.
        ASSERT_LE(loop.startIndex, loop.endIndex);
        ASSERT_LE(loop.endIndex, s.seq.eventCount);
        EXPECT_EQ(TimeOf(s[loop.startIndex]), c.startMs);
        // The event before the start must be earlier, so the start is the first event at that
        // time, not the mark itself: for a mark at 2000 ms it is the note-on there. A start at
        // index 0 has nothing before it.
        if (loop.startIndex > 0) {
            EXPECT_LT(TimeOf(s[loop.startIndex - 1]), c.startMs);
        }
        // endIndex is one past the body. When the body runs to the end it equals eventCount, and
        // there is no event at it to read.
        if (c.endsWithSong) {
            EXPECT_EQ(loop.endIndex, s.seq.eventCount);
        } else {
            // Events at the end time itself lie outside the body: with an end at 3000 ms, the
            // note-on at 3000 ms is not part of it.
            EXPECT_GE(TimeOf(s[loop.endIndex]), c.endMs);
            EXPECT_LT(TimeOf(s[loop.endIndex - 1]), c.endMs);
        }
    }
}

// The old mark is untouched: it knows CC111 only, and forgets one near the end.
TEST(SongLoop, LoopIndexKeepsItsOwnRule)
{
    // Here the new search does find a loop, yet loopTimeMs must stay at -1.
    MergedSong markers(SmfBuilder(1, 1000).Track(TrackOf(With({Marker(2000, "loopStart")}))).Build(),
                       MergeExtent::SongLength, LoopSearch::Find);
    EXPECT_EQ(markers.seq.loopTimeMs, -1);
    MergedSong cc111(SmfBuilder(1, 1000).Track(TrackOf(With({Cc(2000, 111)}))).Build(),
                     MergeExtent::SongLength, LoopSearch::Find);
    EXPECT_EQ(cc111.seq.loopTimeMs, 2000);
    // Both marks name the same event, the first one at 2000 ms.
    EXPECT_EQ(cc111.seq.loopIndex, cc111.seq.loop.startIndex);
}

}  // namespace
}  // namespace velmidi::sequence
