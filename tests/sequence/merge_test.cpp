// MergeTracks: order across tracks, ports, the silence cut, the loop start,
// the trailing trim and the end marker.

#include <climits>
#include <vector>

#include <gtest/gtest.h>

#include "merged_song.h"

namespace velmidi::sequence {
namespace {

using namespace velmidi::testing;

// One tick is one millisecond: 1000 ticks per quarter at one second per quarter.
SmfBuilder MsSong(std::uint16_t format = 1)
{
    return SmfBuilder(format, 1000);
}
Bytes MsTempo()
{
    // Songs that need real milliseconds must start with this. Without a tempo event a MIDI file
    // runs at half a second per quarter, and a tick of MsSong lasts only half a millisecond.
    return Concat({Delta(0), Tempo(1000000)});
}

// Valid data bytes stay below 0x80, so this value cannot be mistaken for a key.
constexpr std::uint8_t kSysExKey = 0xFF;

// Events are told apart by the first data byte of their message; SysEx events by kSysExKey.
std::vector<std::uint8_t> Keys(const MergedSong& s)
{
    std::vector<std::uint8_t> keys;
    for (std::int32_t i = 0; i < s.seq.eventCount; ++i) {
        // The status is the lowest byte of the message and the first data byte comes next. A
        // note-on for key 60 on channel 0 with velocity 1 is 0x013C90; shifted by 8 and cut to a
        // byte it gives 0x3C, which is 60.
        keys.push_back(OwnsSysEx(s[i].kind) ? kSysExKey : static_cast<std::uint8_t>(MessageOf(s[i]) >> 8));
    }
    return keys;
}

std::vector<std::int32_t> Times(const MergedSong& s)
{
    std::vector<std::int32_t> times;
    for (std::int32_t i = 0; i < s.seq.eventCount; ++i) times.push_back(TimeOf(s[i]));
    return times;
}

// Checks the shape every finished list must have: the events, one marker right behind them, then
// unfilled slots up to index scannedEvents. Events removed by the cut or the trim must therefore
// leave clean slots behind.
void ExpectEndMarker(const MergedSong& s)
{
    // A failure here returns before the list is indexed, but only from this helper; the calling
    // test carries on.
    ASSERT_TRUE(s.merged);
    const SeqEvent& marker = s[s.seq.eventCount];
    EXPECT_EQ(TimeOf(marker), -1);
    EXPECT_EQ(marker.kind, EventKind::None);
    EXPECT_EQ(MessageOf(marker), 0u);
    // The list has scannedEvents + 1 slots. When nothing was dropped the marker takes the last one
    // and this loop has nothing to check.
    for (std::int32_t i = s.seq.eventCount + 1; i <= s.seq.scannedEvents; ++i) {
        EXPECT_EQ(s[i].kind, EventKind::Unfilled) << "slot " << i;
    }
}

// In the case of equal ticks, tick 0 gives key 1 from track 0 and key 6 from track 2. At tick 5
// track 0 gives both 2 and 3 before track 1 gives 4 and 5, hence 1, 6, 2, 3, 4, 5.
TEST(MergeOrder, TickThenTrackIndexThenFileOrder)
{
    struct Case {
        const char* name;
        Bytes smf;
        std::vector<std::uint8_t> keys;
    };
    // Most of these songs set no tempo, as only the order of the keys is compared. In the case
    // with missing tracks the builder is told of 4 tracks but given 3.
    const Case cases[] = {
        {"two tracks at tick 0: track 0 first",
         MsSong().Track({Delta(0), NoteOn(0, 1, 1)}).Track({Delta(0), NoteOn(1, 2, 1)}).Build(),
         {1, 2}},
        {"ticks interleave across tracks",
         MsSong()
             .Track({Delta(0), NoteOn(0, 1, 1), Delta(10), NoteOn(0, 3, 1)})
             .Track({Delta(5), NoteOn(1, 2, 1)})
             .Build(),
         {1, 2, 3}},
        {"format 0 keeps file order at one tick",
         MsSong(0)
             .Track({Delta(0), NoteOn(0, 5, 1), Delta(0), NoteOn(0, 3, 1), Delta(0), NoteOn(0, 4, 1)})
             .Build(),
         {5, 3, 4}},
        {"a single track never pauses, whatever its deltas",
         MsSong(0)
             .Track({Delta(0), NoteOn(0, 1, 1), Delta(7), NoteOn(0, 2, 1), Delta(1), NoteOn(0, 3, 1)})
             .Build(),
         {1, 2, 3}},
        {"equal ticks: every event of the lower track first",
         MsSong()
             .Track({Delta(0), NoteOn(0, 1, 1), Delta(5), NoteOn(0, 2, 1), Delta(0), NoteOn(0, 3, 1)})
             .Track({Delta(5), NoteOn(1, 4, 1), Delta(0), NoteOn(1, 5, 1)})
             .Track({Delta(0), NoteOn(2, 6, 1)})
             .Build(),
         {1, 6, 2, 3, 4, 5}},
        {"meta events are read past without ending a turn",
         MsSong()
             .Track({Delta(0), NoteOn(0, 1, 1), Delta(100), Text(0x01, "x"), Delta(0), NoteOn(0, 3, 1)})
             .Track({Delta(50), NoteOn(1, 2, 1)})
             .Build(),
         {1, 2, 3}},
        {"empty and missing tracks are skipped",
         MsSong()
             .TrackCount(4)
             .Track(Bytes{})
             .Track({Delta(3), NoteOn(1, 2, 1)})
             .Track({Delta(1), NoteOn(2, 1, 1)})
             .Build(),
         {1, 2}},
        {"running status survives meta and SysEx events",
         MsSong(0)
             .Track({Delta(0), NoteOn(0, 1, 1), Delta(0), Text(0x01, "t"), Delta(0),
                     SysEx(GmSystemOnMessage()), Delta(0), Data(2, 1)})
             .Build(),
         {1, kSysExKey, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MergedSong s(c.smf);
        ExpectEndMarker(s);
        EXPECT_EQ(Keys(s), c.keys);
    }
}

// The tempo event is in track 0 and the notes are in track 1, so the map has to hold for the whole
// song. The first 480 ticks last 500 ms at the default tempo, the next 480 last 250 ms, which puts
// the third note at 750.
TEST(MergeOrder, TimesFollowTheTempoMap)
{
    MergedSong s(
        SmfBuilder(1, 480)
            .Track({Delta(480), Tempo(250000)})
            .Track({Delta(0), NoteOn(0, 1, 1), Delta(480), NoteOn(0, 2, 1), Delta(480), NoteOn(0, 3, 1)})
            .Build());
    ExpectEndMarker(s);
    EXPECT_EQ(Times(s), (std::vector<std::int32_t>{0, 500, 750}));
    EXPECT_EQ(s.seq.endTimeMs, 750);
}

// Track 0 switches to port 1 at tick 0 and must still be on it at tick 10, after track 1 has had
// its turn with other ports. Key 4 comes before any port event of track 1 and gets port 0, and so
// does key 5 behind Port(0xFF).
TEST(MergePorts, PortEventsSetTheirTrackOnly)
{
    MergedSong s(MsSong()
                     .Track({Delta(0), NoteOn(0, 1, 1), Delta(0), Port(1), Delta(0), NoteOn(0, 2, 1),
                             Delta(10), NoteOn(0, 3, 1)})
                     .Track({Delta(5), NoteOn(1, 4, 1), Delta(0), Port(0xFF), Delta(0), NoteOn(1, 5, 1),
                             Delta(0), Port(3), Delta(0), NoteOn(1, 6, 1)})
                     .Build());
    ExpectEndMarker(s);
    // The ports below are matched by position, so the order has to be right before they mean
    // anything.
    ASSERT_EQ(Keys(s), (std::vector<std::uint8_t>{1, 2, 4, 5, 6, 3}));
    const std::uint8_t ports[] = {0, 1, 0, 0, 3, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(s[i].port, ports[i]) << "event " << i;
}

// The silence is counted from the moment no note is held, or from 0 before the first note. After a
// release at 1000 ms an event at 60999 is kept and one at 61000 ends the song. A note held from
// 1000 to 76000 is no silence, so a controller at 81000 still plays.
TEST(MergeSilenceCut, SixtySecondsAfterTheLastNoteOnEndsTheSong)
{
    struct Case {
        const char* name;
        Bytes smf;
        // The times left after both the cut and the trailing trim. In the first case the note at
        // 65000 is cut, which leaves two SysEx events at the end; the trim then takes these too,
        // and only the two channel events at 0 remain.
        std::vector<std::int32_t> times;
        std::int32_t endTimeMs;
        std::vector<std::int32_t> wholeFileTimes;  // merged for a renderer: no cut
        std::int32_t wholeFileEndTimeMs;
    };
    // In the last case a note on port 1 is never released by a note-off. The reset at 6000 in the
    // other track ends it, so the note at 67000 comes 61000 ms into the silence and is cut. The
    // reset is then trimmed, and the song ends at 5010.
    const Case cases[] = {
        {"first note-on at 65 s is lost, trailing SysEx trimmed",
         MsSong(0)
             .Track({MsTempo(), Delta(0), Program(0, 5), Delta(0), Control(0, 7, 100), Delta(0),
                     SysEx(GsResetMessage()), Delta(1000), SysEx(GmSystemOnMessage()), Delta(64000),
                     NoteOn(0, 60, 1)})
             .Build(),
         {0, 0},
         0,
         {0, 0, 0, 1000, 65000},
         65000},
        {"controller 65 s after the last note-on",
         MsSong(0)
             .Track({MsTempo(), Delta(10000), NoteOn(0, 60, 1), Delta(1000), NoteOff(0, 60), Delta(64000),
                     Control(0, 7, 1)})
             .Build(),
         {10000, 11000},
         11000,
         {10000, 11000, 75000},
         75000},
        {"note-on exactly 60000 ms after the last release",
         MsSong(0)
             .Track({MsTempo(), Delta(1000), NoteOn(0, 60, 1), Delta(0), NoteOff(0, 60), Delta(60000),
                     NoteOn(0, 61, 1), Delta(500), NoteOff(0, 61)})
             .Build(),
         {1000, 1000},
         1000,
         {1000, 1000, 61000, 61500},
         61500},
        {"59999 ms is still played",
         MsSong(0)
             .Track({MsTempo(), Delta(1000), NoteOn(0, 60, 1), Delta(0), NoteOff(0, 60), Delta(59999),
                     NoteOn(0, 61, 1)})
             .Build(),
         {1000, 1000, 60999},
         60999,
         {1000, 1000, 60999},
         60999},
        {"the cut drops every track's later events",
         MsSong()
             .Track({MsTempo(), Delta(0), NoteOn(0, 60, 1), Delta(5), NoteOff(0, 60), Delta(69995),
                     NoteOn(0, 61, 1)})
             .Track({Delta(30000), Control(1, 7, 1), Delta(50000), Control(1, 7, 2)})
             .Build(),
         {0, 5, 30000},
         30000,
         {0, 5, 30000, 70000, 80000},
         80000},
        {"a note held for 75 s is no silence",
         MsSong(0)
             .Track({MsTempo(), Delta(1000), NoteOn(0, 60, 1), Delta(75000), NoteOff(0, 60), Delta(5000),
                     Control(0, 7, 1)})
             .Build(),
         {1000, 76000, 81000},
         81000,
         {1000, 76000, 81000},
         81000},
        {"the silence runs from the release that leaves nothing held",
         MsSong()
             .Track({MsTempo(), Delta(0), NoteOn(0, 60, 1), Delta(10000), NoteOff(0, 60)})
             .Track({Delta(0), NoteOn(1, 60, 1), Delta(20000), NoteOff(1, 60), Delta(59000), Control(1, 7, 1),
                     Delta(2000), Control(1, 7, 2)})
             .Build(),
         {0, 0, 10000, 20000, 79000},
         79000,
         {0, 0, 10000, 20000, 79000, 81000},
         81000},
        {"a note struck twice ends at its one release",
         MsSong(0)
             .Track({MsTempo(), Delta(0), NoteOn(0, 60, 1), Delta(100), NoteOn(0, 60, 1), Delta(100),
                     NoteOff(0, 60), Delta(61000), NoteOn(0, 62, 1)})
             .Build(),
         {0, 100, 200},
         200,
         {0, 100, 200, 61200},
         61200},
        {"All Notes Off releases the channel",
         MsSong(0)
             .Track({MsTempo(), Delta(0), NoteOn(0, 60, 1), Delta(0), NoteOn(0, 64, 1), Delta(5000),
                     Control(0, 123, 0), Delta(61000), NoteOn(0, 62, 1)})
             .Build(),
         {0, 0, 5000},
         5000,
         {0, 0, 5000, 66000},
         66000},
        {"All Sound Off on another channel releases nothing",
         MsSong(0)
             .Track({MsTempo(), Delta(0), NoteOn(0, 60, 1), Delta(5000), Control(1, 120, 0), Delta(61000),
                     NoteOn(0, 62, 1)})
             .Build(),
         {0, 5000, 66000},
         66000,
         {0, 5000, 66000},
         66000},
        {"a reset releases every port",
         MsSong()
             .Track({MsTempo(), Delta(0), Port(1), Delta(0), NoteOn(0, 60, 1), Delta(5000), NoteOn(0, 61, 1),
                     Delta(10), NoteOff(0, 61)})
             .Track({Delta(6000), SysEx(GsResetMessage()), Delta(61000), NoteOn(0, 62, 1)})
             .Build(),
         {0, 5000, 5010},
         5010,
         {0, 5000, 5010, 6000, 67000},
         67000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MergedSong s(c.smf);
        ExpectEndMarker(s);
        EXPECT_EQ(Times(s), c.times);
        EXPECT_EQ(s.seq.endTimeMs, c.endTimeMs);
        // A renderer plays the file it was given to its end, however long it rests.
        MergedSong whole(c.smf, MergeExtent::WholeFile);
        ExpectEndMarker(whole);
        // Every song above ends in a channel event, so these lists do not show what a whole-file
        // merge does with SysEx at the very end.
        EXPECT_EQ(Times(whole), c.wholeFileTimes);
        EXPECT_EQ(whole.seq.endTimeMs, c.wholeFileEndTimeMs);
    }
}

// Before the move the loop start is the third event at 1000 ms, behind program 2 and controller
// 10. It has to go to index 1, ahead of both but behind the note at 0. The song runs on to 3000
// ms, so the loop is long enough to be kept.
TEST(MergeLoopStart, MovesToTheFirstPositionAtItsTime)
{
    MergedSong s(
        MsSong(0)
            .Track({MsTempo(), Delta(0), NoteOn(0, 1, 1), Delta(1000), Program(0, 2), Delta(0),
                    Control(0, 10, 5), Delta(0), Control(0, 111, 0), Delta(1000), NoteOn(0, 3, 1),
                    Delta(1000), Program(0, 4), Delta(0), Control(0, 111, 0), Delta(0), NoteOn(0, 5, 1)})
            .Build());
    ExpectEndMarker(s);
    EXPECT_EQ(Keys(s), (std::vector<std::uint8_t>{1, 111, 2, 10, 3, 4, 111, 5}));
    EXPECT_EQ(s.seq.loopIndex, 1);
    EXPECT_EQ(s.seq.loopTimeMs, 1000);
    EXPECT_EQ(s[6].kind, EventKind::LoopStart);  // a later loop start stays where it is
}

// The loop's length is the time from its start to the last event before any trimming. At 400 ms it
// is dropped, and the trim, which a loop would hold off, removes the SysEx and leaves 3 events. At
// exactly 500 ms the loop stays and so do all 4.
TEST(MergeLoopStart, ALoopUnder500MsIsForgottenAndTheTrimRuns)
{
    struct Case {
        const char* name;
        std::uint32_t lastDelta;  // from the loop start to the last two events
        std::int32_t loopIndex;
        std::int32_t loopTimeMs;
        std::int32_t eventCount;
        std::int32_t endTimeMs;
    };
    const Case cases[] = {
        {"400 ms: forgotten, trailing SysEx trimmed", 400, -1, -1, 3, 1400},
        {"500 ms: kept, nothing trimmed", 500, 1, 1000, 4, 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MergedSong s(MsSong(0)
                         .Track({MsTempo(), Delta(0), NoteOn(0, 1, 1), Delta(1000), Control(0, 111, 0),
                                 Delta(c.lastDelta), NoteOff(0, 1), Delta(0), SysEx(GsResetMessage())})
                         .Build());
        ExpectEndMarker(s);
        EXPECT_EQ(s.seq.loopIndex, c.loopIndex);
        EXPECT_EQ(s.seq.loopTimeMs, c.loopTimeMs);
        EXPECT_EQ(s.seq.eventCount, c.eventCount);
        EXPECT_EQ(s.seq.endTimeMs, c.endTimeMs);
        // This time does not depend on the trim: in the 400 ms case it is 1400 although the SysEx
        // that came last is gone.
        EXPECT_EQ(s.seq.lastEventTimeMs, 1000 + static_cast<std::int32_t>(c.lastDelta));
        EXPECT_EQ(s[1].kind, EventKind::LoopStart);  // the event itself stays in the list
    }
}

TEST(MergeTrailingTrim, KeepsChannelAndDisplayEventsOnly)
{
    const Bytes scText = {0xF0, 0x41, 0x10, 0x45, 0x12, 0x10, 0x00, 0x00, 0x41, 0x2F, 0xF7};
    const Bytes scDots = {0xF0, 0x41, 0x10, 0x45, 0x12, 0x10, 0x01, 0x00, 0x00, 0x2F, 0xF7};
    const Bytes xgText = {0xF0, 0x43, 0x10, 0x4C, 0x06, 0x00, 0x00, 0x41, 0xF7};
    const Bytes xgDots = {0xF0, 0x43, 0x10, 0x4C, 0x07, 0x00, 0x00, 0x00, 0xF7};
    const Bytes masterVolume = {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x7F, 0xF7};
    struct Case {
        const char* name;
        Bytes tail;  // events at 200 ms and later behind a note at 0 and its note-off at 100
        std::int32_t eventCount;
        std::int32_t endTimeMs;
        // The time of the last event before the trim. It differs from endTimeMs when the tail is
        // lost, as with 300 against 100 in the first case.
        std::int32_t lastEventTimeMs;
    };
    // The trim works backwards from the end and stops at the first event it must keep. That is why
    // the last case counts 4: the SysEx lost in an earlier case stays here, because a controller
    // follows it.
    const Case cases[] = {
        {"GS reset and master volume",
         Concat({Delta(100), SysEx(GsResetMessage()), Delta(100), SysEx(masterVolume)}), 2, 100, 300},
        {"SC display text kept", Concat({Delta(100), SysEx(scText)}), 3, 200, 200},
        {"SC dot display kept", Concat({Delta(100), SysEx(scDots)}), 3, 200, 200},
        {"XG display text kept", Concat({Delta(100), SysEx(xgText)}), 3, 200, 200},
        {"XG bitmap lost", Concat({Delta(100), SysEx(xgDots)}), 2, 100, 200},
        {"invalid short message lost", Concat({Delta(100), Raw({0x90, 0x80, 0x40})}), 2, 100, 200},
        {"malformed SysEx lost", Concat({Delta(100), Raw({0xF0, 0x02, 0x01, 0x02})}), 2, 100, 200},
        {"a controller is kept", Concat({Delta(100), SysEx(xgDots), Delta(0), Control(0, 64, 0)}), 4, 200,
         200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MergedSong s(MsSong(0)
                         .Track({MsTempo(), Delta(0), NoteOn(0, 1, 1), Delta(100), NoteOff(0, 1), c.tail})
                         .Build());
        ExpectEndMarker(s);
        EXPECT_EQ(s.seq.eventCount, c.eventCount);
        EXPECT_EQ(s.seq.endTimeMs, c.endTimeMs);
        EXPECT_EQ(s.seq.lastEventTimeMs, c.lastEventTimeMs);
    }
}

// With nothing worth keeping the trim runs down to an empty list. The marker then sits in slot 0,
// and the end time is 0 although the last event was at 10 ms.
TEST(MergeTrailingTrim, ASongOfResetsAloneEndsEmpty)
{
    MergedSong s(MsSong(0)
                     .Track({MsTempo(), Delta(0), Text(0x03, "name"), Delta(0), SysEx(GsResetMessage()),
                             Delta(10), SysEx(GmSystemOnMessage()), Delta(0), EndOfTrack()})
                     .Build());
    ExpectEndMarker(s);
    EXPECT_EQ(s.seq.eventCount, 0);
    EXPECT_EQ(s.seq.endTimeMs, 0);
    EXPECT_EQ(s.seq.lastEventTimeMs, 10);
    // The count is taken before the trim and covers the two SysEx events only; the tempo, text and
    // end-of-track events are not in it.
    EXPECT_EQ(s.seq.scannedEvents, 2);
}

// Where the song clock can no longer be told in 32 bits, the song ends rather
// than stepping back in time or turning negative.
TEST(MergeClock, EndsWhereTheClockWouldWrap)
{
    // One ms a tick, frozen at 100 ms by tempo 0 after a note at 0; sixteen
    // deltas of 2^28 - 1 ticks then carry the tick past 2^32, back to 84 ms.
    Bytes frozen =
        Concat({MsTempo(), Delta(0), NoteOn(0, 1, 1), Delta(100), Tempo(0), Delta(0), Control(0, 2, 1)});
    // The sixteen deltas add up to 2^32 - 16 ticks. With the 100 already passed that makes 2^32 +
    // 84, so the tick first wraps on the sixteenth; after fifteen it still fits.
    for (int i = 0; i < 16; ++i) frozen = Concat({frozen, Delta(0x0FFFFFFF), Control(0, 3, 1)});
    MergedSong wrapped(MsSong(0).Track(frozen).Build());
    ExpectEndMarker(wrapped);
    // The note, the controller at tick 100 and the fifteen controllers before the wrap. Tempo 0
    // gives the later ticks no length, so all but the note are at 100 ms.
    EXPECT_EQ(wrapped.seq.eventCount, 2 + 15);
    EXPECT_EQ(wrapped.seq.endTimeMs, 100);

    // A note every 3 ticks of 16.7 s keeps the song alive for ever; it ends
    // before its clock passes the signed 32-bit range.
    Bytes endless = Concat({Delta(0), Tempo(0xFFFFFF), Delta(0), NoteOn(0, 1, 1)});
    // Each group is a delta of 3 and the two data bytes of a note-on under running status. A step
    // lasts about 50.3 s, which is under the 60 s of the silence cut. The bytes are appended in
    // place because Concat would copy the whole track on every turn.
    for (int i = 0; i < 43000; ++i) endless.insert(endless.end(), {3, 1, 1});
    MergedSong longSong(SmfBuilder(0, 1).Track(endless).Build());
    ExpectEndMarker(longSong);
    ASSERT_GT(longSong.seq.eventCount, 40000);
    // The track holds 43001 notes, so at least one must have been dropped. About 42666 steps of
    // 50331.645 ms fit below 2^31.
    ASSERT_LT(longSong.seq.eventCount, 43001);
    // Starting from 0 makes the check catch a negative time at the first event as well as a step
    // back later on.
    std::int32_t previous = 0;
    for (std::int32_t i = 0; i < longSong.seq.eventCount; ++i) {
        ASSERT_GE(TimeOf(longSong[i]), previous) << "event " << i;
        previous = TimeOf(longSong[i]);
    }
    // 50332 is one step of 50331.645 ms rounded up. The sum is made in 64 bits because it is
    // expected to pass the 32-bit range.
    EXPECT_GT(std::int64_t{previous} + 50332, std::int64_t{INT32_MAX});  // the next note would not fit
}

// A merge before Load must report failure and leave no list behind, not even an empty one with a
// marker.
TEST(MergeTracks, NeedsALoadedFile)
{
    SmfSequence seq;
    EXPECT_FALSE(seq.MergeTracks());
    EXPECT_EQ(seq.events, nullptr);
}

TEST(MergeTracks, ASecondMergeReleasesTheFirstList)
{
    // The SysEx event is there so that the first list owns a block besides the list itself, which
    // the second merge has to release too.
    MergedSong s(MsSong(0).Track({Delta(0), SysEx(GsResetMessage()), Delta(0), NoteOn(0, 1, 1)}).Build());
    ExpectEndMarker(s);
    ASSERT_EQ(s.seq.eventCount, 2);
    // The cursors are spent: the list is empty, and the first one is freed, not leaked.
    ASSERT_TRUE(s.seq.MergeTracks());
    EXPECT_EQ(s.seq.eventCount, 0);
    // s.merged still holds the result of the first merge, which is why the second one is asserted
    // on its own above. An empty list must have its marker too.
    ExpectEndMarker(s);
}

}  // namespace
}  // namespace velmidi::sequence
