// The merge when memory runs out, one heap block failed at a time through
// the heap's test seam: the queue of waiting tracks says so whichever of
// its blocks is missing and makes no pointer from a missing one, and a
// merge that cannot have its list or its queue fails with the song still
// loaded, so that a later merge succeeds.

#include <cstdint>

#include <gtest/gtest.h>

#include "common/heap_test_seam.h"
#include "sequence/run_queue.h"
#include "sequence/sequence.h"
#include "support/smf_builder.h"

namespace velmidi::sequence {
namespace {

using namespace velmidi::testing;

// Fails the nth heap block asked for while it lives (1: the next one).
class FailingBlock {
public:
    explicit FailingBlock(std::uint64_t nth) { common::test::FailHeapBlock(nth); }
    ~FailingBlock() { common::test::FailHeapBlock(0); }
    FailingBlock(const FailingBlock&) = delete;
    FailingBlock& operator=(const FailingBlock&) = delete;
};

struct Case {
    const char* name;
    std::uint64_t failing;
};

TEST(MergeMemory, TheQueueSaysWhenEitherOfItsBlocksIsMissing)
{
    // The queue takes its winner tree first, then its runs.
    const Case cases[] = {{"no tree", 1}, {"no runs", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = true;
        {
            FailingBlock fail(c.failing);
            detail::RunQueue queue(100);
            ok = queue.Ok();
        }
        EXPECT_FALSE(ok);
    }
    detail::RunQueue whole(100);
    EXPECT_TRUE(whole.Ok());
}

TEST(MergeMemory, AMergeWithoutItsBlocksFailsAndLeavesTheSongToMergeAgain)
{
    const Bytes smf =
        SmfBuilder(1, 96)
            .Track({Delta(0), NoteOn(0, 60, 100), Delta(96), NoteOff(0, 60), Delta(0), EndOfTrack()})
            .Track({Delta(48), NoteOn(1, 64, 100), Delta(96), NoteOff(1, 64), Delta(0), EndOfTrack()})
            .Build();
    // The merge takes its list, then the queue's tree and runs.
    const Case cases[] = {{"no list", 1}, {"no tree", 2}, {"no runs", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmfSequence seq;
        ASSERT_TRUE(seq.Load(smf.data(), static_cast<std::uint32_t>(smf.size())));
        bool merged = true;
        {
            FailingBlock fail(c.failing);
            merged = seq.MergeTracks();
        }
        EXPECT_FALSE(merged);
        EXPECT_EQ(seq.events, nullptr);
        EXPECT_EQ(seq.eventCount, 0);
        ASSERT_TRUE(seq.MergeTracks());
        EXPECT_EQ(seq.eventCount, 4);
        EXPECT_EQ(seq.endTimeMs, 750);
    }
}

}  // namespace
}  // namespace velmidi::sequence
