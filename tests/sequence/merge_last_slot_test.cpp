// The merge's list has one slot more than the pre-scan counted; an event that
// lands in that slot ends the merge uncounted. Whatever the trailing trim then
// removes, nothing of that event may stay behind the end marker.

#include <cstring>

#include <gtest/gtest.h>

#include "merged_song.h"

namespace velmidi::sequence {
namespace {

using namespace velmidi::testing;

bool AllZero(const SeqEvent& e)
{
    SeqEvent zero{};
    return std::memcmp(&e, &zero, sizeof zero) == 0;
}

TEST(MergeLastSlot, EventInTheLastSlotLeavesNothingBehindTheEndMarker)
{
    struct Case {
        const char* name;
        Bytes smf;
        std::int32_t slotsCounted;  // scannedEvents as the merge is told it
        std::int32_t wantCount;
    };
    const Case cases[] = {
        {"trim removes a SysEx before the last slot",
         SmfBuilder(0, 96)
             .Track({Delta(0), NoteOn(0, 60, 100), Delta(10), SysEx(GsResetMessage()), Delta(10),
                     SysEx(GmSystemOnMessage()), Delta(0), EndOfTrack()})
             .Build(),
         2, 1},
        {"nothing trimmed",
         SmfBuilder(0, 96)
             .Track({Delta(0), NoteOn(0, 60, 100), Delta(10), NoteOff(0, 60), Delta(10),
                     SysEx(GmSystemOnMessage()), Delta(0), EndOfTrack()})
             .Build(),
         2, 2},
        {"everything trimmed",
         SmfBuilder(0, 96)
             .Track({Delta(0), SysEx(GsResetMessage()), Delta(10), SysEx(GmSystemOnMessage()), Delta(0),
                     EndOfTrack()})
             .Build(),
         1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = c.smf;
        SmfSequence seq;
        ASSERT_TRUE(seq.Load(file.data(), static_cast<std::uint32_t>(file.size())));
        ASSERT_GT(seq.scannedEvents, c.slotsCounted);
        // A pre-scan that counted too few: the last slot is reached.
        seq.scannedEvents = c.slotsCounted;
        ASSERT_TRUE(seq.MergeTracks());
        EXPECT_EQ(seq.eventCount, c.wantCount);
        // Copies: a packed field cannot be bound to a reference.
        const SeqEvent marker = seq.events[seq.eventCount];
        const std::int32_t markerTime = marker.timeMs;
        EXPECT_EQ(markerTime, -1);
        EXPECT_EQ(marker.kind, EventKind::None);
        for (std::int32_t i = seq.eventCount + 1; i <= seq.scannedEvents; ++i) {
            EXPECT_TRUE(AllZero(seq.events[i])) << "slot " << i;
        }
    }
}

}  // namespace
}  // namespace velmidi::sequence

namespace velmidi::sequence {
namespace {

using namespace velmidi::testing;

// The list is sized from the pre-scan, which counts more than a merge may
// write: whatever the merge left unused stays in the all-zero state.
TEST(MergeLastSlot, SlotsTheMergeLeftUnusedAreZero)
{
    struct Case {
        const char* name;
        Bytes smf;
        std::int32_t wantCount;
    };
    Bytes quietTail;  // 400 controllers from 70 s on: cut by the 60-second silence rule
    for (int i = 0; i < 400; ++i) {
        Bytes next = Concat({Delta(i == 0 ? 96 * 140 : 1), Control(0, 10, 64)});
        quietTail.insert(quietTail.end(), next.begin(), next.end());
    }
    const Case cases[] = {
        {"lyrics counted by the pre-scan, dropped by the merge",
         SmfBuilder(0, 96)
             .Track({Delta(0), NoteOn(0, 60, 100), Delta(0), Text(0x05, "la"), Delta(10), Text(0x07, "cue"),
                     Delta(0), NoteOff(0, 60), Delta(0), EndOfTrack()})
             .Build(),
         2},
        {"silence cut",
         SmfBuilder(0, 96)
             .Track(
                 {Delta(0), NoteOn(0, 60, 100), Delta(96), NoteOff(0, 60), quietTail, Delta(0), EndOfTrack()})
             .Build(),
         2},
        {"trailing SysEx trimmed",
         SmfBuilder(1, 96)
             .Track({Delta(0), NoteOn(0, 60, 100), Delta(10), NoteOff(0, 60), Delta(0), EndOfTrack()})
             .Track({Delta(20), SysEx(GsResetMessage()), Delta(0), SysEx(GmSystemOnMessage()), Delta(0),
                     EndOfTrack()})
             .Build(),
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = c.smf;
        SmfSequence seq;
        ASSERT_TRUE(seq.Load(file.data(), static_cast<std::uint32_t>(file.size())));
        ASSERT_TRUE(seq.MergeTracks());
        ASSERT_EQ(seq.eventCount, c.wantCount);
        ASSERT_GT(seq.scannedEvents, seq.eventCount);
        const std::int32_t markerTime = seq.events[seq.eventCount].timeMs;
        EXPECT_EQ(markerTime, -1);
        for (std::int32_t i = seq.eventCount + 1; i <= seq.scannedEvents; ++i) {
            EXPECT_TRUE(AllZero(seq.events[i])) << "slot " << i;
        }
    }
}

}  // namespace
}  // namespace velmidi::sequence
