// Threads: the handle becomes ready when the routine ends, the id is the
// thread's own, and the handle may be closed while the thread still runs.

#include <gtest/gtest.h>

#include <atomic>

#include "platform_test_util.h"

namespace velmidi::platform {
namespace {

struct ThreadRun {
    Handle go;    // the routine waits for it
    Handle done;  // set by the routine before it returns
    std::atomic<std::uint32_t> seenId{0};
};

std::uint32_t Routine(void* argument)
{
    auto run = static_cast<ThreadRun*>(argument);
    run->seenId = CurrentThreadId();
    WaitAny(&run->go, 1, kInfinite);
    SetEvent(run->done);
    return 0;
}

TEST(ThreadTest, HandleIsReadyWhenRoutineEnds)
{
    ThreadRun run{CreateManualResetEvent(), CreateManualResetEvent()};
    std::uint32_t id = 0;
    Handle thread = StartThread(Routine, &run, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, CurrentThreadId());
    EXPECT_EQ(WaitAny(&thread, 1, 50), kWaitTimeout);
    ASSERT_TRUE(SetEvent(run.go));
    EXPECT_EQ(WaitAny(&thread, 1, 30000), 0u);
    EXPECT_EQ(run.seenId.load(), id);
    CloseHandle(thread);
    CloseHandle(run.go);
    CloseHandle(run.done);
}

TEST(ThreadTest, HandleMayBeClosedWhileThreadRuns)
{
    ThreadRun run{CreateManualResetEvent(), CreateManualResetEvent()};
    std::uint32_t id = 0;
    Handle thread = StartThread(Routine, &run, &id);
    ASSERT_NE(thread, nullptr);
    CloseHandle(thread);
    ASSERT_TRUE(SetEvent(run.go));
    EXPECT_EQ(WaitAny(&run.done, 1, 30000), 0u);
    CloseHandle(run.go);
    CloseHandle(run.done);
}

TEST(ThreadTest, NoRoutineNoThread)
{
    std::uint32_t id = 5;
    EXPECT_EQ(StartThread(nullptr, nullptr, &id), nullptr);
    EXPECT_EQ(id, 0u);
}

}  // namespace
}  // namespace velmidi::platform
