// The helper threads of a span render run every job of a call exactly once,
// however many threads there are and however often their number changes.

#include "synth/span_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace velmidi::synth {
namespace {

TEST(SpanWorkers, EveryJobRunsOnceWhateverTheThreads)
{
    struct Case {
        std::uint32_t threads;
        std::uint32_t jobs;
    };
    const Case cases[] = {{1, 0}, {1, 16}, {4, 1}, {4, 3}, {4, 16}, {16, 16}, {3, 100}, {1, 5}};
    SpanWorkers workers;  // one set, resized from case to case
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.threads << " threads, " << c.jobs << " jobs");
        workers.SetThreads(c.threads);
        EXPECT_EQ(workers.Threads(), c.threads);
        for (int call = 0; call < 20; ++call) {
            auto runs = std::make_unique<std::atomic<int>[]>(c.jobs + 1);
            workers.Run(c.jobs, [&](std::uint32_t job) { runs[job].fetch_add(1); });
            for (std::uint32_t job = 0; job < c.jobs; ++job) ASSERT_EQ(runs[job].load(), 1) << "job " << job;
        }
    }
}

}  // namespace
}  // namespace velmidi::synth
