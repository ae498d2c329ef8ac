// The time a batch has left, from the songs' lengths rather than their count.
#include <gtest/gtest.h>

#include <vector>

#include "host/batch_progress.h"

namespace velmidi::testing {
namespace {

TEST(BatchEstimate, TheTimeLeftFollowsTheLengthsStillToCome)
{
    struct Case {
        const char* name;
        double wall;
        // A length of 0 stands for a song of unknown length, -1 for one that failed.
        std::vector<double> done;
        std::vector<double> left;
        double want;
    };
    // In the first case 1 s of wall time covered 10 s of song, so the 120 s left take 12 s. In the
    // fifth the failed song adds no length: 2 s went on 10 s, so 20 s take 4 s.
    const Case cases[] = {
        {"a short song done, two long ones to come", 1, {10}, {60, 60}, 12},
        {"long songs done, a short one to come", 12, {60, 60}, {10}, 1},
        {"no length known: song for song", 3, {0}, {0, 0}, 6},
        {"an unknown length counts as the average known", 1, {10}, {0}, 1},
        {"a failed song tells nothing of the speed", 2, {-1, 10}, {20}, 4},
        {"nothing done yet", 5, {}, {30}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(host::EstimateSecondsLeft(c.wall, c.done, c.left), c.want);
    }
}

}  // namespace
}  // namespace velmidi::testing
