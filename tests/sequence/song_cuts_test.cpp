// The silence cut of songs of several tracks: the event it names is the
// first the merge drops (lowest track at the cut's tick, then file order),
// and what it says is lost is what the merged list lacks.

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
    return SmfBuilder(1, 1000);
}
Bytes MsTempo()
{
    return Concat({Delta(0), Tempo(1000000)});
}

std::vector<SongCut> CutsOf(MergedSong& song)
{
    std::vector<SongCut> cuts(8);
    cuts.resize(static_cast<std::size_t>(FindSongCuts(song.seq, cuts.data(), 8)));
    return cuts;
}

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
    std::mt19937 rng(20261224);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        SmfBuilder smf = MsSong();
        std::uint32_t events = 0, noteOns = 0;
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
        for (const SongCut& c : cuts) {
            lost += c.eventsLost;
            notesLost += c.notesLost;
        }
        std::uint32_t mergedNoteOns = 0;
        for (std::int32_t i = 0; i < song.seq.eventCount; ++i) {
            mergedNoteOns += song[i].kind == EventKind::NoteOn ? 1 : 0;
        }
        EXPECT_EQ(mergedNoteOns + notesLost, noteOns);
        EXPECT_EQ(static_cast<std::uint32_t>(song.seq.eventCount) + lost, events);
    }
}

}  // namespace
}  // namespace velmidi::sequence
