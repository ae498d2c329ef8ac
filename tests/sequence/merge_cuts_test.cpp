// The silence cut of songs of several tracks: the event it names is the
// first the merge drops (lowest track at the cut's tick, then file order),
// and what it says is lost is what the merged list lacks.

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "merged_song.h"

namespace velmidi::sequence {
namespace {

using namespace velmidi::testing;

// One tick is one millisecond.
SmfBuilder MsSong()
{
    // 1000 ticks to the quarter note give one millisecond per tick only together with the tempo
    // from MsTempo, so the first track of each song must begin with a tempo event.
    return SmfBuilder(1, 1000);
}
Bytes MsTempo()
{
    // 1000000 microseconds per quarter note, divided by 1000 ticks, is 1000 microseconds per tick.
    return Concat({Delta(0), Tempo(1000000)});
}

std::vector<SongCut> CutsOf(const MergedSong& song)
{
    // A negative cutCount is taken as no cuts; without the clamp the end pointer would lie before
    // the start.
    return std::vector<SongCut>(song.seq.cuts, song.seq.cuts + std::max(song.seq.cutCount, 0));
}

// Gives the first cut of that kind, or null. The pointer leads into the caller's vector, which
// must outlive it; a temporary from CutsOf would not.
const SongCut* Find(const std::vector<SongCut>& cuts, CutKind kind)
{
    for (const SongCut& c : cuts) {
        if (c.kind == kind) return &c;
    }
    return nullptr;
}

TEST(SongCuts, TheSilenceCutNamesTheFirstEventTheMergeDrops)
{
    struct Case {
        const char* name;
        std::uint32_t firstTrackLate;  // ticks track 0's last event comes after the others'
        std::int32_t track;            // the track the cut names
    };
    // With 0 the controller of track 0 falls at 1000 + 69000 = 70000 ms, level with tracks 1 and
    // 2, and the lowest track is named. With 1 it falls at 70001 ms, so track 1 is the lowest one
    // with an event at the cut. The time of the cut and the losses are the same in both cases.
    const Case cases[] = {
        {"three tracks at the cut's tick: the lowest", 0, 0},
        {"track 0 a tick later: track 1", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last note-on is at 500 ms (track 2); at 70 s every track has an
        // event, and the song is cut there.
        Bytes smf =
            MsSong()
                .Track({MsTempo(), Delta(0), NoteOn(0, 60, 100), Delta(1000), NoteOff(0, 60),
                        Delta(69000 + c.firstTrackLate), Control(0, 7, 90), Delta(0), EndOfTrack()})
                .Track({Delta(70000), NoteOn(1, 61, 100), Delta(10), NoteOff(1, 61), Delta(0), EndOfTrack()})
                .Track({Delta(500), NoteOn(2, 62, 100), Delta(100), NoteOff(2, 62), Delta(69400),
                        NoteOn(2, 63, 100), Delta(0), EndOfTrack()})
                .Build();
        MergedSong song(smf);
        ASSERT_TRUE(song.merged);
        std::vector<SongCut> cuts = CutsOf(song);
        const SongCut* silence = Find(cuts, CutKind::SilenceCut);
        ASSERT_NE(silence, nullptr);
        EXPECT_EQ(silence->track, c.track);
        EXPECT_EQ(silence->timeMs, 70000);
        EXPECT_EQ(silence->eventsLost, 4u);  // the controller, two note-ons, a note-off
        EXPECT_EQ(silence->notesLost, 2u);
        EXPECT_EQ(song.seq.eventCount, 4);  // two notes, on and off
    }
}

TEST(SongCuts, WhatTheCutsLoseIsWhatTheMergedListLacks)
{
    // A fixed seed gives the same thirty songs on every run, so a failing round can be repeated.
    std::mt19937 rng(20261224);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        SmfBuilder smf = MsSong();
        // These count what the test writes as notes and controllers. The tempo and end-of-track
        // events are left out, since the merged list does not hold them and no cut reports them as
        // lost.
        std::uint32_t events = 0, noteOns = 0;
        // Two to seven tracks, so the channel below differs for each track. A track may also get
        // no notes at all.
        int tracks = 2 + static_cast<int>(rng() % 6);
        for (int t = 0; t < tracks; ++t) {
            Bytes track = t == 0 ? MsTempo() : Bytes{};
            int notes = static_cast<int>(rng() % 30);
            for (int n = 0; n < notes; ++n) {
                // Mostly short steps, now and then a gap of over a minute.
                std::uint32_t step = rng() % 20 == 0 ? 61000 + rng() % 5000 : rng() % 3 * 250;
                std::uint8_t key = static_cast<std::uint8_t>(40 + rng() % 40);
                std::uint8_t channel = static_cast<std::uint8_t>(t % 16);
                track = Concat({track, Delta(step), NoteOn(channel, key, 100), Delta(rng() % 2 * 100),
                                NoteOff(channel, key)});
                // The pair counts as two events but one note. Its note-off may share the tick of
                // its note-on, as the length is either 0 or 100 ms.
                events += 2;
                ++noteOns;
                if (rng() % 4 == 0) {
                    track = Concat({track, Delta(rng() % 500), Control(channel, 7, 100)});
                    ++events;
                }
            }
            smf.Track(Concat({track, Delta(0), EndOfTrack()}));
        }
        MergedSong song(smf.Build());
        ASSERT_TRUE(song.merged);
        std::vector<SongCut> cuts = CutsOf(song);
        std::uint32_t lost = 0, notesLost = 0;
        // The losses are summed over all cuts whatever their kind, because one song can have more
        // than one and each event must be counted exactly once.
        for (const SongCut& c : cuts) {
            lost += c.eventsLost;
            notesLost += c.notesLost;
        }
        std::uint32_t mergedNoteOns = 0;
        for (std::int32_t i = 0; i < song.seq.eventCount; ++i) {
            mergedNoteOns += song[i].kind == EventKind::NoteOn ? 1 : 0;
        }
        // Every note-on is either in the merged list or in the losses. An event that was dropped
        // without a record, or recorded twice, would upset one of these two sums.
        EXPECT_EQ(mergedNoteOns + notesLost, noteOns);
        EXPECT_EQ(static_cast<std::uint32_t>(song.seq.eventCount) + lost, events);
    }
}

}  // namespace
}  // namespace velmidi::sequence

namespace velmidi::sequence {
namespace {

using namespace velmidi::testing;

// Songs with one kind of cut each (or none): what the cut record says is
// lost, added to what the merged list holds, gives what the test wrote.
TEST(MergeCuts, TheRecordAccountsForEveryEventTheListLacks)
{
    // A track event cannot have the status 0xF8, so reading stops at this point. The well-formed
    // note behind it goes unread too, which is why the case expects two events and one note, and
    // the full size of this block as unread bytes.
    const Bytes afterDamage = Concat({Raw({0x00, 0xF8}), Delta(0), NoteOn(0, 62, 100), Delta(480),
                                      NoteOff(0, 62), Delta(0), EndOfTrack()});
    const Bytes tinyTempo = Concat({Delta(0), Tempo(1)});  // 2^32 ticks last about 4.3 s
    Bytes wrappingTrack = Concat({tinyTempo, Delta(0), NoteOn(0, 60, 100)});
    // 0x0FFFFFFF is the longest delta a file can hold. Sixteen of them reach 2^32 - 16 and still
    // fit in 32 bits; the seventeenth goes past the end. The case counts 19 events: the note-on,
    // 17 controllers and the note-off.
    for (int i = 0; i < 17; ++i)
        wrappingTrack = Concat({wrappingTrack, Delta(0x0FFFFFFF), Control(0, 7, 90)});
    wrappingTrack = Concat({wrappingTrack, Delta(0), NoteOff(0, 60), Delta(0), EndOfTrack()});
    Bytes lastTickTrack;
    // Text events move the clock on without counting as events. Sixteen steps reach 2^32 - 16, and
    // the further 15 put the note-on at 2^32 - 1, the last tick that 32 bits can hold.
    for (int i = 0; i < 16; ++i) lastTickTrack = Concat({lastTickTrack, Delta(0x0FFFFFFF), Text(1, "x")});
    lastTickTrack = Concat({lastTickTrack, Delta(15), NoteOn(1, 60, 100), Delta(0), EndOfTrack()});
    const Bytes scText = {0xF0, 0x41, 0x10, 0x45, 0x12, 0x10, 0x00, 0x00, 0x41, 0x42, 0x7D, 0xF7};

    struct Case {
        const char* name;
        Bytes smf;
        std::uint32_t events;  // events the test wrote where the loader can read them
        std::uint32_t notes;   // note-ons among them
        // Compared as a list, so the order of the cuts matters as well as their kinds.
        std::vector<CutKind> kinds;
        std::uint32_t bytesUnread = 0;  // of the damaged track
        std::int32_t slotsCounted = 0;  // a pre-scan made to count too few, or 0
    };
    // Two cases show how the rules meet. Behind the silence cut, the SysEx at 1000 ms has become
    // the last event, so the trim takes it as well and two cuts are expected in that order. In the
    // loop case, controller 111 keeps a SysEx at the end that would otherwise be trimmed, so all
    // four events stay and there is no cut.
    const Case cases[] = {
        {"a damaged track",
         MsSong()
             .Track(
                 Concat({MsTempo(), Delta(0), NoteOn(0, 60, 100), Delta(500), NoteOff(0, 60), afterDamage}))
             .Build(),
         2,
         1,
         {CutKind::DamagedTrack},
         static_cast<std::uint32_t>(afterDamage.size())},
        {"an F7-escaped display text at the end",
         MsSong()
             .Track({MsTempo(), Delta(0), NoteOn(0, 60, 100), Delta(500), NoteOff(0, 60), Delta(100),
                     Escape(scText), Delta(0), EndOfTrack()})
             .Build(),
         3,
         1,
         {}},
        {"an invalid short message at the end",
         MsSong()
             .Track({MsTempo(), Delta(0), NoteOn(0, 60, 100), Delta(500), NoteOff(0, 60), Delta(100),
                     Raw({0x90, 0x3C, 0x80}), Delta(0), EndOfTrack()})
             .Build(),
         3,
         1,
         {CutKind::TrailingTrim}},
        {"a loop keeps the SysEx at the end",
         MsSong()
             .Track({MsTempo(), Delta(0), Control(0, 111, 0), Delta(0), NoteOn(0, 60, 100), Delta(1000),
                     NoteOff(0, 60), Delta(1000), SysEx(GsResetMessage()), Delta(0), EndOfTrack()})
             .Build(),
         4,
         1,
         {}},
        {"a wrapped clock", MsSong().Track(wrappingTrack).Build(), 19, 1, {CutKind::ClockEnd}},
        {"a track waiting at the last tick",
         MsSong()
             .Track(
                 {tinyTempo, Delta(0), NoteOn(0, 60, 100), Delta(10), NoteOff(0, 60), Delta(0), EndOfTrack()})
             .Track(lastTickTrack)
             .Build(),
         3,
         2,
         {CutKind::ClockEnd}},
        {"a silence cut",
         MsSong()
             .Track({MsTempo(), Delta(0), NoteOn(0, 60, 100), Delta(500), NoteOff(0, 60), Delta(69500),
                     NoteOn(0, 62, 100), Delta(500), NoteOff(0, 62), Delta(0), EndOfTrack()})
             .Build(),
         4,
         2,
         {CutKind::SilenceCut}},
        {"a silence cut behind a trailing SysEx",
         MsSong()
             .Track({MsTempo(), Delta(0), NoteOn(0, 60, 100), Delta(500), NoteOff(0, 60), Delta(500),
                     SysEx(GsResetMessage()), Delta(69000), NoteOn(0, 62, 100), Delta(0), EndOfTrack()})
             .Build(),
         4,
         2,
         {CutKind::SilenceCut, CutKind::TrailingTrim}},
        {"trailing SysEx",
         MsSong()
             .Track({MsTempo(), Delta(0), NoteOn(0, 60, 100), Delta(500), NoteOff(0, 60), Delta(500),
                     SysEx(GsResetMessage()), Delta(200), SysEx(GmSystemOnMessage()), Delta(0), EndOfTrack()})
             .Build(),
         4,
         1,
         {CutKind::TrailingTrim}},
        {"the list bound",
         MsSong()
             .Track({MsTempo(), Delta(0), NoteOn(0, 60, 100), Delta(500), NoteOff(0, 60), Delta(0),
                     NoteOn(0, 62, 100), Delta(500), NoteOff(0, 62), Delta(0), EndOfTrack()})
             .Build(),
         4,
         2,
         {CutKind::ListBound},
         0,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = c.smf;
        SmfSequence seq;
        ASSERT_TRUE(seq.Load(file.data(), static_cast<std::uint32_t>(file.size())));
        // This has to come after Load, which sets the count, and before MergeTracks, which sizes
        // its list from it. With 2, the list bound case keeps the first note's two events and
        // reports the second note's two as lost.
        if (c.slotsCounted != 0) seq.scannedEvents = c.slotsCounted;
        ASSERT_TRUE(seq.MergeTracks());
        ASSERT_GE(seq.cutCount, 0);
        std::vector<CutKind> kinds;
        std::uint32_t lost = 0, notesLost = 0;
        for (std::int32_t i = 0; i < seq.cutCount; ++i) {
            const SongCut& cut = seq.cuts[i];
            kinds.push_back(cut.kind);
            lost += cut.eventsLost;
            notesLost += cut.notesLost;
            if (cut.kind == CutKind::DamagedTrack) {
                EXPECT_EQ(cut.bytesUnread, c.bytesUnread);
            }
            // Where a cut names its first event, that is where an event starts.
            if (cut.track >= 0 && cut.kind != CutKind::DamagedTrack) {
                // This must stop the test before the next check uses the offset as an index into
                // the file.
                ASSERT_LT(cut.fileOffset, file.size());
                // A status byte has its top bit set and a data byte does not, so an offset that
                // points at an event's data bytes fails here.
                EXPECT_NE(file[cut.fileOffset] & 0x80, 0) << "offset " << cut.fileOffset;
            }
        }
        EXPECT_EQ(kinds, c.kinds);
        std::uint32_t mergedNotes = 0;
        for (std::int32_t i = 0; i < seq.eventCount; ++i)
            mergedNotes += seq.events[i].kind == EventKind::NoteOn;
        // For the silence cut case this is 2 events kept and 2 lost, making 4; the notes below add
        // up as 1 and 1.
        EXPECT_EQ(static_cast<std::uint32_t>(seq.eventCount) + lost, c.events);
        EXPECT_EQ(mergedNotes + notesLost, c.notes);
    }
}

}  // namespace
}  // namespace velmidi::sequence
