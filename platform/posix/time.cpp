// The performance counter: CLOCK_MONOTONIC in nanoseconds, made strictly
// increasing so that two link names formed back to back always differ.

#include <time.h>

#include <atomic>
#include <cstdint>

#include "platform/posix/object.h"

namespace velmidi::platform {
namespace {

std::atomic<std::uint64_t> gLastCount{0};

}  // namespace

std::uint64_t PerfCounter()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::uint64_t count =
        static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
    std::uint64_t last = gLastCount.load(std::memory_order_relaxed);
    for (;;) {
        std::uint64_t next = count > last ? count : last + 1;
        if (gLastCount.compare_exchange_weak(last, next, std::memory_order_relaxed)) return next;
    }
}

std::uint64_t PerfFrequency()
{
    return 1000000000u;
}

}  // namespace velmidi::platform
