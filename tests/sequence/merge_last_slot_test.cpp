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
        seq.ResetEvents();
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
