// The processors a process may use are its affinity, which its children
// inherit, not the machine's count.

#include <gtest/gtest.h>

#include <sched.h>

#include "child_process.h"

namespace velmidi::platform {
namespace {

using testing::ReadWhole;
using testing::ScratchPath;
using testing::StartChild;
using testing::Utf16;

TEST(ProcessorsPosixTest, AChildMayUseTheProcessorsItsAffinityGives)
{
    cpu_set_t own;
    CPU_ZERO(&own);
    ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
    EXPECT_EQ(UsableProcessorCount(), static_cast<std::uint32_t>(CPU_COUNT(&own)));
    if (CPU_COUNT(&own) < 2) GTEST_SKIP() << "one processor: no smaller affinity to give";
    // The first two processors this process may use, for one child.
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
        if (CPU_ISSET(cpu, &own)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    }
    const std::filesystem::path out = ScratchPath("processors-out");
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    ProcessInfo info{};
    const bool started = StartChild({u"processors", Utf16(out.string())}, &info);
    ASSERT_EQ(sched_setaffinity(0, sizeof own, &own), 0);
    ASSERT_TRUE(started);
    EXPECT_EQ(WaitAny(&info.process, 1, 30000), 0u);
    CloseHandle(info.process);
    EXPECT_EQ(ReadWhole(out), "2");
    std::filesystem::remove(out);
}

}  // namespace
}  // namespace velmidi::platform
