// The tempo map: point insertion, the elapsed sums, the sentinel and the
// tick-to-millisecond lookup with its cursor.

#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "sequence/sequence.h"
#include "support/smf_builder.h"

namespace velmidi::sequence {
namespace {

using namespace velmidi::testing;

TEST(TimeAtTick, MillisecondsFromTheTempoMap)
{
    struct Case {
        const char* name;
        Bytes smf;
        std::vector<std::pair<std::uint32_t, std::int32_t>> lookups;  // in call order
    };
    // 2^28 - 1 ticks at 16.7 s per quarter and one tick per quarter: far past 2^32 ms.
    const std::uint64_t hugeMs = 268435455ull * 16777215ull / 1000ull;
    const std::int32_t hugeLow32 = static_cast<std::int32_t>(static_cast<std::uint32_t>(hugeMs));
    const Case cases[] = {
        {"default tempo",
         SmfBuilder(0, 96).Track({Delta(0), NoteOn(0, 1, 1)}).Build(),
         {{0, 0}, {96, 500}, {48, 250}}},
        {"tempo change at 480",
         SmfBuilder(0, 480).Track({Delta(0), Tempo(500000), Delta(480), Tempo(250000)}).Build(),
         {{480, 500}, {960, 750}, {240, 250}, {1440, 1000}}},
        {"tempo 0 stops the clock",
         SmfBuilder(0, 96).Track({Delta(96), Tempo(0)}).Build(),
         {{96, 500}, {100000, 500}}},
        {"tick FFFFFFFF has no segment",
         SmfBuilder(0, 96).Track({Delta(0), NoteOn(0, 1, 1)}).Build(),
         {{0xFFFFFFFFu, 0},
          {0xFFFFFFFEu,
           static_cast<std::int32_t>(static_cast<std::uint32_t>(0xFFFFFFFEull * 500000 / 96000))}}},
        {"the low 32 bits of a huge time",
         SmfBuilder(0, 1).Track({Delta(0), Tempo(0xFFFFFF)}).Build(),
         {{0x0FFFFFFF, hugeLow32}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmfSequence seq;
        ASSERT_TRUE(seq.Load(c.smf.data(), static_cast<std::uint32_t>(c.smf.size())));
        for (auto [tick, ms] : c.lookups) EXPECT_EQ(seq.TimeAtTick(tick), ms) << "tick " << tick;
    }
}

TEST(TempoMap, AddTempoPointKeepsTicksStrictlyIncreasing)
{
    SmfSequence seq;
    seq.AddTempoPoint(400000, 100);
    seq.AddTempoPoint(300000, 50);
    seq.AddTempoPoint(200000, 100);                                       // same tick: replaced
    seq.AddTempoPoint(600000, 0);                                         // replaces the default point
    for (std::uint32_t t = 1000; t < 1600; ++t) seq.AddTempoPoint(t, t);  // grows past the first 512
    ASSERT_EQ(seq.tempoCount, 603);
    EXPECT_GE(seq.tempoCapacity, 603);
    EXPECT_EQ(seq.tempoPoints[0].tempo, 600000u);
    EXPECT_EQ(seq.tempoPoints[1].tick, 50u);
    EXPECT_EQ(seq.tempoPoints[2].tempo, 200000u);
    for (std::int32_t k = 1; k < seq.tempoCount; ++k)
        EXPECT_LT(seq.tempoPoints[k - 1].tick, seq.tempoPoints[k].tick);
    seq.division = 0;
    seq.FinishTempoMap();
    EXPECT_EQ(seq.division, 48);
    EXPECT_EQ(seq.tempoPoints[seq.tempoCount - 1].tick, 0xFFFFFFFFu);
    seq.ResetFile();
    EXPECT_EQ(seq.tempoCount, 1);
    EXPECT_EQ(seq.tempoCapacity, 256);
}

// Tempo changes spread over many tracks, met out of order and several on one
// tick: the loaded map holds exactly the points that AddTempoPoint gives for
// the same changes in the order the tracks hold them.
TEST(TempoMap, LoadBuildsTheMapThatInsertingEachChangeInTrackOrderGives)
{
    struct Case {
        const char* name;
        std::uint32_t seed;
        int tracks;
        int changesPerTrack;
        std::uint32_t mostDelta;  // small: many changes share a tick
    };
    const Case cases[] = {
        {"one track in order", 1, 1, 40, 3},
        {"later tracks in front of the first", 2, 12, 30, 2},
        {"many on the same ticks", 3, 30, 20, 0},
        {"past the first array's size", 4, 40, 40, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(c.seed);
        SmfBuilder builder(1, 96);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> changes;  // tempo, tick, in track order
        for (int t = 0; t < c.tracks; ++t) {
            Bytes track;
            std::uint32_t tick = 0;
            for (int i = 0; i < c.changesPerTrack; ++i) {
                const std::uint32_t delta = random() % (c.mostDelta + 1) + (i == 0 ? random() % 50 : 0);
                const std::uint32_t tempo = 100000 + random() % 900000;
                tick += delta;
                changes.push_back({tempo, tick});
                for (const Bytes& piece : {Delta(delta), Tempo(tempo)})
                    track.insert(track.end(), piece.begin(), piece.end());
            }
            builder.Track(track);
        }
        const Bytes smf = builder.Build();
        SmfSequence loaded;
        ASSERT_TRUE(loaded.Load(smf.data(), static_cast<std::uint32_t>(smf.size())));
        SmfSequence reference;
        for (auto [tempo, tick] : changes) reference.AddTempoPoint(tempo, tick);
        ASSERT_EQ(loaded.tempoCount, reference.tempoCount + 1);  // and the sentinel
        for (std::int32_t k = 0; k < reference.tempoCount; ++k) {
            ASSERT_EQ(loaded.tempoPoints[k].tick, reference.tempoPoints[k].tick) << k;
            ASSERT_EQ(loaded.tempoPoints[k].tempo, reference.tempoPoints[k].tempo) << k;
        }
        EXPECT_EQ(loaded.tempoPoints[loaded.tempoCount - 1].tick, 0xFFFFFFFFu);
    }
}

}  // namespace
}  // namespace velmidi::sequence
