// What only POSIX shows: children are reaped (no zombie left in /proc) and
// descriptors do not leak into a child or out of a spawn.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "child_process.h"

namespace velmidi::platform {
namespace {

using testing::StartChild;
using testing::Utf16;

constexpr std::uint32_t kGenerousMs = 30000;

bool ProcessEntryExists(std::uint32_t pid)
{
    return std::filesystem::exists("/proc/" + std::to_string(pid));
}

TEST(ProcessPosixTest, EndedChildIsReapedByTheWait)
{
    ProcessInfo info{};
    ASSERT_TRUE(StartChild({u"exit", u"3"}, &info));
    ASSERT_EQ(WaitAny(&info.process, 1, kGenerousMs), 0u);
    EXPECT_FALSE(ProcessEntryExists(info.processId));
    CloseHandle(info.process);
}

TEST(ProcessPosixTest, ChildClosedWhileRunningIsReapedLater)
{
    ProcessInfo info{};
    ASSERT_TRUE(StartChild({u"sleep"}, &info));
    Handle watcher = OpenProcessForWait(info.processId);
    ASSERT_NE(watcher, nullptr);
    ASSERT_TRUE(TerminateProcess(info.process, 0));
    CloseHandle(info.process);  // may still run: must not block
    ASSERT_EQ(WaitAny(&watcher, 1, kGenerousMs), 0u);
    CloseHandle(watcher);

    ProcessInfo next{};
    ASSERT_TRUE(StartChild({u"exit", u"0"}, &next));  // a spawn sweeps what was left
    EXPECT_FALSE(ProcessEntryExists(info.processId));
    ASSERT_EQ(WaitAny(&next.process, 1, kGenerousMs), 0u);
    CloseHandle(next.process);
}

TEST(ProcessPosixTest, ChildInheritsOnlyStandardDescriptors)
{
    testing::UseFreshObjectFolder();
    // Open things a host might hold: our own objects and a plain stdio file,
    // which is not close-on-exec.
    Handle event = CreateAutoResetEvent(testing::UniqueName("event").c_str());
    Handle mapping = CreateMapping(testing::UniqueName("memory").c_str(), 4096);
    std::filesystem::path plain = testing::ScratchPath("plain");
    std::FILE* file = std::fopen(plain.c_str(), "w");
    ASSERT_NE(event, nullptr);
    ASSERT_NE(mapping, nullptr);
    ASSERT_NE(file, nullptr);

    std::filesystem::path out = testing::ScratchPath("fds");
    ProcessInfo info{};
    ASSERT_TRUE(StartChild({u"fds", Utf16(out.string())}, &info));
    ASSERT_EQ(WaitAny(&info.process, 1, kGenerousMs), 0u);
    CloseHandle(info.process);

    std::istringstream lines(testing::ReadWhole(out));
    int fd;
    std::string target;
    int standard = 0;
    while (lines >> fd >> target) {
        // The only other one is the child's own listing of /proc/self/fd.
        if (fd <= 2) {
            ++standard;
        } else {
            EXPECT_NE(target.find("/fd"), std::string::npos) << fd << " -> " << target;
        }
    }
    EXPECT_EQ(standard, 3);

    std::fclose(file);
    std::filesystem::remove(plain);
    std::filesystem::remove(out);
    CloseHandle(event);
    CloseHandle(mapping);
    testing::DropObjectFolder();
}

TEST(ProcessPosixTest, SpawnWaitAndCloseLeaveNoDescriptor)
{
    testing::UseFreshObjectFolder();
    auto cycle = [] {
        ProcessInfo info{};
        ASSERT_TRUE(StartChild({u"exit", u"0"}, &info));
        Handle watcher = OpenProcessForWait(info.processId);
        Handle both[2] = {info.process, watcher};
        EXPECT_EQ(WaitAny(both, watcher != nullptr ? 2 : 1, kGenerousMs), 0u);
        CloseHandle(watcher);
        CloseHandle(info.process);
        std::u16string name = testing::UniqueName("event");
        Handle created = CreateAutoResetEvent(name.c_str());
        CloseHandle(OpenEvent(name.c_str()));
        CloseHandle(created);
        Handle mapping = CreateMapping(name.c_str(), 64);
        CloseHandle(mapping);
        RemoveObjectName(name.c_str());
    };
    cycle();  // the first round may open what stays open for good
    int before = testing::OpenDescriptorCount();
    ASSERT_GT(before, 0);
    for (int i = 0; i < 3; ++i) cycle();
    EXPECT_EQ(testing::OpenDescriptorCount(), before);
    testing::DropObjectFolder();
}

}  // namespace
}  // namespace velmidi::platform
