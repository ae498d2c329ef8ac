// The prompt as the watchdog drives it: a thread of its own that makes its
// queue, reports ready and shows the box; PostQuit from outside ends it.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/test_seam.h"
#include "platform_test_util.h"

namespace velmidi::platform {
namespace {

constexpr std::uint32_t kStyle = kMbYesNo | kMbIconQuestion | kMbTaskModal | kMbTopmost;
constexpr std::uint32_t kGenerousMs = 30000;

struct Prompt {
    Handle readyEvent;
    Handle goEvent;  // null: show at once
    std::int32_t answer;
};

std::uint32_t PromptThread(void* argument)
{
    auto prompt = static_cast<Prompt*>(argument);
    // The queue is made before the ready signal, so whoever waits for readyEvent can post a quit
    // straight away without PostQuit failing for want of a queue.
    EnsureMessageQueue();
    SetEvent(prompt->readyEvent);
    // This holds the thread between making its queue and showing the box, which lets a test post
    // the quit before any box exists.
    if (prompt->goEvent != nullptr) WaitAny(&prompt->goEvent, 1, kInfinite);
    prompt->answer = ShowMessageBox(u"Renderer\r\nProcessID=42", u"velmidi.mox", kStyle);
    return 0;
}

class PromptTest : public ::testing::Test {
protected:
    // The history is shared by all tests in the process, so counts such as shown == 1 hold only if
    // it is cleared first.
    void SetUp() override { test::ResetPromptHistory(); }
    void TearDown() override
    {
        test::SetPromptSeam({false, 0, 0});
        test::ResetPromptHistory();
    }
    Handle Start(Prompt* prompt, std::uint32_t* threadId)
    {
        prompt->readyEvent = CreateManualResetEvent();
        // kIdNo differs from both results the tests expect, kIdYes and 0, so an answer that was
        // never written makes them fail.
        prompt->answer = kIdNo;
        return StartThread(PromptThread, prompt, threadId);
    }
    // The thread must have ended before anything is closed, because it uses both events and writes
    // into the caller's Prompt. After this wait the answer can be read. goEvent is null in tests
    // that show the box at once.
    void Finish(Prompt* prompt, Handle thread)
    {
        EXPECT_EQ(WaitAny(&thread, 1, kGenerousMs), 0u);
        CloseHandle(thread);
        CloseHandle(prompt->readyEvent);
        CloseHandle(prompt->goEvent);
    }
};

TEST_F(PromptTest, AnswersAfterTheDelay)
{
    test::SetPromptSeam({true, kIdYes, 300});
    Prompt prompt{};
    std::uint32_t threadId = 0;
    // Taken before the thread starts, so the measured time covers the whole 300 ms delay; the
    // check accepts 250 ms or more.
    const auto start = std::chrono::steady_clock::now();
    Handle thread = Start(&prompt, &threadId);
    ASSERT_NE(thread, nullptr);
    Finish(&prompt, thread);
    // Not answered before its delay, however late this thread got to look
    // (less what a system timer may round off).
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));

    EXPECT_EQ(prompt.answer, kIdYes);
    test::PromptHistory history = test::GetPromptHistory();
    EXPECT_EQ(history.shown, 1u);
    EXPECT_EQ(history.closedFromOutside, 0u);
    EXPECT_EQ(history.answered, 1u);
    EXPECT_EQ(std::u16string(history.lastText), u"Renderer\r\nProcessID=42");
    EXPECT_EQ(std::u16string(history.lastCaption), u"velmidi.mox");
    EXPECT_EQ(history.lastStyle, kStyle);
}

TEST_F(PromptTest, PostQuitEndsTheShownBox)
{
    // With an infinite delay the box does not answer by itself, so only the posted quit can end
    // it.
    test::SetPromptSeam({true, kIdYes, kInfinite});
    Prompt prompt{};
    std::uint32_t threadId = 0;
    Handle thread = Start(&prompt, &threadId);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitAny(&prompt.readyEvent, 1, kGenerousMs), 0u);
    // Wait until the box is up, so that the quit reaches a shown box.
    while (test::GetPromptHistory().shown == 0) std::this_thread::yield();
    EXPECT_TRUE(PostQuit(threadId));
    Finish(&prompt, thread);

    EXPECT_EQ(prompt.answer, 0);
    EXPECT_EQ(test::GetPromptHistory().closedFromOutside, 1u);
    EXPECT_EQ(test::GetPromptHistory().answered, 0u);
}

TEST_F(PromptTest, QuitPostedBeforeTheBoxEndsItAtOnce)
{
    test::SetPromptSeam({true, kIdYes, kInfinite});
    Prompt prompt{};
    prompt.goEvent = CreateManualResetEvent();
    std::uint32_t threadId = 0;
    Handle thread = Start(&prompt, &threadId);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitAny(&prompt.readyEvent, 1, kGenerousMs), 0u);
    // The thread already has its queue but is still held by goEvent, so the quit waits there until
    // ShowMessageBox runs.
    EXPECT_TRUE(PostQuit(threadId));
    SetEvent(prompt.goEvent);
    Finish(&prompt, thread);

    EXPECT_EQ(prompt.answer, 0);
    test::PromptHistory history = test::GetPromptHistory();
    // A box ended at once by a waiting quit still counts as shown, and as closed from outside.
    EXPECT_EQ(history.shown, 1u);
    EXPECT_EQ(history.closedFromOutside, 1u);
}

// Unlike PromptThread, this routine does not call EnsureMessageQueue, so its thread is alive but
// cannot take a quit.
std::uint32_t WaitOnly(void* argument)
{
    auto go = static_cast<Handle>(argument);
    WaitAny(&go, 1, kInfinite);
    return 0;
}

TEST_F(PromptTest, PostQuitNeedsAQueue)
{
    Handle go = CreateManualResetEvent();
    std::uint32_t threadId = 0;
    Handle thread = StartThread(WaitOnly, go, &threadId);
    ASSERT_NE(thread, nullptr);
    // The thread is still held by go, so the refusal comes from the missing queue and not from a
    // thread that has ended.
    EXPECT_FALSE(PostQuit(threadId));
    EXPECT_FALSE(PostQuit(0));
    SetEvent(go);
    EXPECT_EQ(WaitAny(&thread, 1, kGenerousMs), 0u);
    CloseHandle(thread);
    CloseHandle(go);
}

}  // namespace
}  // namespace velmidi::platform
