// The performance counter moves on between any two reads.

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace velmidi::platform {
namespace {

TEST(TimeTest, PerfCounterStrictlyIncreases)
{
    std::uint64_t last = PerfCounter();
    for (int i = 0; i < 10000; ++i) {
        std::uint64_t now = PerfCounter();
        ASSERT_GT(now, last);
        last = now;
    }
    EXPECT_GT(PerfFrequency(), 0u);
}

}  // namespace
}  // namespace velmidi::platform
