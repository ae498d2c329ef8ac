// Spawning, waiting for and terminating a child process.

#include <gtest/gtest.h>

#include "child_process.h"

namespace velmidi::platform {
namespace {

using testing::StartChild;
using testing::Utf16;

// Upper bound for waits that should succeed. The wait returns once the handle is ready, so the
// large value costs time only when a test fails.
constexpr std::uint32_t kGenerousMs = 30000;

TEST(ProcessTest, ChildReceivesEveryArgumentExactly)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"plain", {"one", "two"}},
        {"spaces", {"with space", "  leading and trailing  "}},
        {"quotes", {"say \"hi\"", "\"", "a\\\"b"}},
        {"empty", {"", "x", ""}},
        {"backslashes", {"C:\\path\\", "\\\\server\\share"}},
        {"shell characters", {"$HOME", "`id`", "a;b|c&d", "*"}},
        {"non-ASCII", {"日本語", "caf\xc3\xa9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::path out = testing::ScratchPath("argv");
        // The child takes its mode and the output path first; the record it writes is expected to
        // hold only the arguments added after these two.
        std::vector<std::u16string> args{u"args", Utf16(out.string())};
        for (const std::string& arg : c.args) args.push_back(Utf16(arg));
        ProcessInfo info{};
        ASSERT_TRUE(StartChild(args, &info));
        EXPECT_NE(info.processId, 0u);
        ASSERT_EQ(WaitAny(&info.process, 1, kGenerousMs), 0u);
        CloseHandle(info.process);
        CloseHandle(info.thread);

        std::string want;
        // A NUL after each argument keeps boundaries and empty arguments visible: {"", "x", ""}
        // becomes the four bytes NUL, x, NUL, NUL. With spaces as separators, "with space" would
        // look like two arguments.
        for (const std::string& arg : c.args) want += arg + '\0';
        EXPECT_EQ(testing::ReadWhole(out), want);
        std::filesystem::remove(out);
    }
}

TEST(ProcessTest, MissingProgramFailsToStart)
{
    std::u16string program =
        Utf16((std::filesystem::temp_directory_path() / "velmidi_no_such_program").string());
    const char16_t* argv[] = {program.c_str()};
    // The structure starts with a non-null process and non-zero ids, so the checks below show that
    // a failed spawn clears the process handle and its id instead of leaving them as they were.
    ProcessInfo info{reinterpret_cast<Handle>(1), nullptr, 7, 7};
    EXPECT_FALSE(SpawnHidden(program.c_str(), program.c_str(), argv, 1, &info));
    EXPECT_EQ(info.process, nullptr);
    EXPECT_EQ(info.processId, 0u);
}

TEST(ProcessTest, TerminateEndsARunningChild)
{
    ProcessInfo info{};
    ASSERT_TRUE(StartChild({u"sleep"}, &info));
    // The timeout shows that the child is still running, so the later ready result comes from the
    // termination and not from an early exit.
    EXPECT_EQ(WaitAny(&info.process, 1, 50), kWaitTimeout);
    EXPECT_TRUE(TerminateProcess(info.process, 0));
    EXPECT_EQ(WaitAny(&info.process, 1, kGenerousMs), 0u);
    CloseHandle(info.process);
    CloseHandle(info.thread);
}

TEST(ProcessTest, WatcherByIdSeesTheEnd)
{
    ProcessInfo info{};
    ASSERT_TRUE(StartChild({u"sleep"}, &info));
    Handle watcher = OpenProcessForWait(info.processId);
    ASSERT_NE(watcher, nullptr);
    Handle both[2] = {watcher, info.process};
    EXPECT_EQ(WaitAny(both, 2, 50), kWaitTimeout);
    ASSERT_TRUE(TerminateProcess(info.process, 0));
    // Each handle is waited for by itself, because one WaitAny over both would return for the
    // first ready handle and say nothing about the other.
    EXPECT_EQ(WaitAny(&watcher, 1, kGenerousMs), 0u);
    EXPECT_EQ(WaitAny(&info.process, 1, kGenerousMs), 0u);
    CloseHandle(watcher);
    CloseHandle(info.process);
    CloseHandle(info.thread);
}

TEST(ProcessTest, OwnIdsAreKnown)
{
    EXPECT_NE(CurrentProcessId(), 0u);
    EXPECT_NE(CurrentThreadId(), 0u);
    // Id 0 names no process to watch and must give null, not a handle.
    EXPECT_EQ(OpenProcessForWait(0), nullptr);
}

}  // namespace
}  // namespace velmidi::platform
