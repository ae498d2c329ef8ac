// The merge when memory runs out, from a malloc that fails on the calls a
// test names (this program is linked with malloc wrapped): the queue of
// waiting tracks says so whichever of its blocks is missing, makes no
// pointer from a missing one, and a merge that cannot have its list or its
// queue fails with the song still loaded, so that a later merge succeeds.

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include <gtest/gtest.h>

#include "sequence/run_queue.h"
#include "sequence/sequence.h"
#include "support/smf_builder.h"

extern "C" void* __real_malloc(std::size_t bytes);

namespace {

// Bit k set: the k-th malloc call after Arm fails.
std::uint32_t failingCalls = 0;
std::uint32_t callsSinceArm = 0;
bool armed = false;

}  // namespace

extern "C" void* __wrap_malloc(std::size_t bytes)
{
    if (armed) {
        const std::uint32_t call = callsSinceArm++;
        if (call < 32 && (failingCalls >> call & 1) != 0) return nullptr;
    }
    return __real_malloc(bytes);
}

namespace velmidi::sequence {
namespace {

using namespace velmidi::testing;

// Fails the calls named while it lives.
class FailingMallocs {
public:
    explicit FailingMallocs(std::initializer_list<std::uint32_t> calls)
    {
        failingCalls = 0;
        for (std::uint32_t call : calls) failingCalls |= std::uint32_t{1} << call;
        callsSinceArm = 0;
        armed = true;
    }
    ~FailingMallocs() { armed = false; }
    FailingMallocs(const FailingMallocs&) = delete;
    FailingMallocs& operator=(const FailingMallocs&) = delete;
};

TEST(MergeMemory, TheQueueSaysWhenEitherOfItsBlocksIsMissing)
{
    // The queue takes its winner tree first, then its runs.
    struct Case {
        const char* name;
        std::initializer_list<std::uint32_t> failing;
    };
    const Case cases[] = {
        {"no tree", {0}},
        {"no runs", {1}},
        {"neither", {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = true;
        {
            FailingMallocs fail(c.failing);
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
    struct Case {
        const char* name;
        std::uint32_t failing;
    };
    const Case cases[] = {{"no list", 0}, {"no tree", 1}, {"no runs", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmfSequence seq;
        ASSERT_TRUE(seq.Load(smf.data(), static_cast<std::uint32_t>(smf.size())));
        bool merged = true;
        {
            FailingMallocs fail({c.failing});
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
