// The queue of waiting tracks against an ordered set of keys: random
// placements near and far ahead of the tick playing, behind it (a wrapped
// clock), at the last tick, and tracks that finish, from one track to
// thousands.

#include <cstdint>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "sequence/run_queue.h"

namespace velmidi::sequence::detail {
namespace {

struct Case {
    const char* name;
    std::uint32_t tracks;
    std::uint32_t nearDelta;  // most placements: up to this many ticks ahead
    std::uint32_t farDelta;   // one in eight: up to this many
    bool wraps;               // one in sixty-four goes behind the tick playing
};

void ExpectOrderOfASet(const Case& c, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    RunQueue queue(c.tracks);
    ASSERT_TRUE(queue.Ok());
    std::set<std::uint64_t> model;
    for (std::uint32_t i = 0; i < c.tracks; ++i) {
        std::uint32_t tick = rng() % 4 == 0 ? rng() % (c.nearDelta + 1) : 0;
        queue.Place(tick, i);
        model.insert(TrackKey(tick, i));
    }
    for (int turn = 0; turn < 200000 && !model.empty(); ++turn) {
        std::uint64_t key = 0;
        ASSERT_TRUE(queue.Next(&key)) << "turn " << turn;
        ASSERT_EQ(key, *model.begin()) << "turn " << turn;
        model.erase(model.begin());
        std::uint32_t index = KeyIndex(key);
        std::uint32_t tick = KeyTick(key);
        std::uint32_t roll = rng() % 64;
        if (roll == 0) {
            queue.Drop(index);
            continue;
        }
        std::uint32_t next = 0;
        if (roll == 1 && c.wraps) {
            next = tick - rng() % (c.farDelta + 1);
        } else if (roll == 2) {
            next = 0xFFFFFFFFu;
        } else {
            std::uint32_t reach = roll < 8 ? c.farDelta : c.nearDelta;
            std::uint64_t ahead = std::uint64_t{tick} + 1 + rng() % reach;
            next = ahead > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(ahead);
        }
        queue.Place(next, index);
        model.insert(TrackKey(next, index));
    }
    if (model.empty()) {
        std::uint64_t key = 0;
        EXPECT_FALSE(queue.Next(&key));
    }
}

TEST(TrackQueue, TakesTheSmallestKeyLikeAnOrderedSet)
{
    const Case cases[] = {
        {"one track", 1, 30, 3000, true},
        {"tens of tracks, tight rhythm", 40, 3, 100, false},
        {"tens of tracks, wide", 64, 200, 20000, true},
        {"hundreds of tracks", 700, 20, 9000, true},
        {"thousands of tracks", 9000, 50, 5000, true},
    };
    std::uint32_t seed = 20261223;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectOrderOfASet(c, seed += 2);
    }
}

}  // namespace
}  // namespace velmidi::sequence::detail
