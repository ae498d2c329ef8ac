// Named auto-reset events, unnamed manual-reset events and the waits on them.

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform_test_util.h"

namespace velmidi::platform {
namespace {

// Checks named and unnamed events through the result of WaitAny, which is the index of a ready
// handle, kWaitTimeout or kWaitFailed. The fixture gives each test a fresh object folder, and
// handles passed to Keep are closed in TearDown even when a failed ASSERT leaves the test early.
// folder_ is empty on Windows, so what depends on names being files is checked only when it is
// set. Names come from UniqueName, which keeps the cases from meeting each other's events.
class EventTest : public ::testing::Test {
protected:
    void SetUp() override { folder_ = testing::UseFreshObjectFolder(); }
    void TearDown() override
    {
        for (Handle handle : handles_) CloseHandle(handle);
        testing::DropObjectFolder();
    }
    Handle Keep(Handle handle)
    {
        // A null handle is recorded as well, so callers test the result after Keep and TearDown
        // may hand null to CloseHandle.
        handles_.push_back(handle);
        return handle;
    }
    // Names left in the object folder (none to look at on Windows).
    int NamesLeft() const
    {
        if (folder_.empty()) return 0;
        int count = 0;
        std::error_code error;
        // With the error_code overloads, a folder that cannot be opened gives the end iterator, so
        // it counts as 0 names instead of throwing.
        for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end;
             it.increment(error))
            ++count;
        return count;
    }

    std::filesystem::path folder_;
    std::vector<Handle> handles_;
};

TEST_F(EventTest, SetThroughOpenedHandleWakesCreatorOnce)
{
    std::u16string name = testing::UniqueName("event");
    Handle created = Keep(CreateAutoResetEvent(name.c_str()));
    ASSERT_NE(created, nullptr);
    Handle opened = Keep(OpenEvent(name.c_str()));
    ASSERT_NE(opened, nullptr);

    EXPECT_EQ(WaitAny(&created, 1, 0), kWaitTimeout);
    ASSERT_TRUE(SetEvent(opened));
    ASSERT_TRUE(SetEvent(opened));  // a second set before the wait is the same signal
    EXPECT_EQ(WaitAny(&created, 1, 1000), 0u);
    // The wait above used up the signal; had the two sets been counted, this one would return 0.
    EXPECT_EQ(WaitAny(&created, 1, 50), kWaitTimeout);

    ASSERT_TRUE(SetEvent(created));
    EXPECT_EQ(WaitAny(&opened, 1, 1000), 0u);  // both handles are the same event
}

TEST_F(EventTest, LowestReadyIndexWins)
{
    Handle events[3];
    for (Handle& event : events) {
        event = Keep(CreateAutoResetEvent(testing::UniqueName("event").c_str()));
        ASSERT_NE(event, nullptr);
    }
    // Set in descending order, so that the result 1 can come only from the index and not from
    // which event was set first. The first wait resets event 1 alone, the second then finds event
    // 2, and the third finds nothing.
    ASSERT_TRUE(SetEvent(events[2]));
    ASSERT_TRUE(SetEvent(events[1]));
    EXPECT_EQ(WaitAny(events, 3, 1000), 1u);
    EXPECT_EQ(WaitAny(events, 3, 1000), 2u);
    EXPECT_EQ(WaitAny(events, 3, 50), kWaitTimeout);
}

TEST_F(EventTest, OpeningRemovesTheName)
{
    std::u16string name = testing::UniqueName("event");
    Handle created = Keep(CreateAutoResetEvent(name.c_str()));
    ASSERT_NE(created, nullptr);
    if (!folder_.empty()) {
        EXPECT_EQ(NamesLeft(), 1);
        // The first open takes the name away, from 1 to 0, so the next open fails although the
        // creator still holds its handle.
        Keep(OpenEvent(name.c_str()));
        EXPECT_EQ(NamesLeft(), 0);
        EXPECT_EQ(OpenEvent(name.c_str()), nullptr);
    }
}

TEST_F(EventTest, RemoveObjectNameLeavesNothingBehind)
{
    std::u16string name = testing::UniqueName("event");
    Handle created = CreateAutoResetEvent(name.c_str());
    ASSERT_NE(created, nullptr);
    CloseHandle(created);
    RemoveObjectName(name.c_str());
    RemoveObjectName(name.c_str());  // already gone: nothing to do
    // Counted before the OpenEvent below, since an open that succeeded would remove the name
    // itself and hide a leftover.
    EXPECT_EQ(NamesLeft(), 0);
    EXPECT_EQ(OpenEvent(name.c_str()), nullptr);
}

TEST_F(EventTest, OpenOfUnknownNameFails)
{
    EXPECT_EQ(OpenEvent(testing::UniqueName("missing").c_str()), nullptr);
}

TEST_F(EventTest, ManualResetEventStaysSet)
{
    Handle event = Keep(CreateManualResetEvent());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitAny(&event, 1, 0), kWaitTimeout);
    ASSERT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitAny(&event, 1, 1000), 0u);
    // A zero timeout only polls, so this succeeds just because the previous wait did not reset the
    // event.
    EXPECT_EQ(WaitAny(&event, 1, 0), 0u);
}

TEST_F(EventTest, WaitWithoutUsableHandlesFails)
{
    Handle none = nullptr;
    EXPECT_EQ(WaitAny(&none, 1, 0), kWaitFailed);
    Handle event = Keep(CreateManualResetEvent());
    // The handle is valid here, so the count of 0 alone must cause the failure.
    EXPECT_EQ(WaitAny(&event, 0, 0), kWaitFailed);
    EXPECT_EQ(WaitAny(nullptr, 1, 0), kWaitFailed);
}

}  // namespace
}  // namespace velmidi::platform
