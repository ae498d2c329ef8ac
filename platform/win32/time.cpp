// The performance counter and the ids that name a link.

#include <atomic>

#include "platform/win32/win32.h"

namespace velmidi::platform {

std::uint32_t CurrentProcessId()
{
    return GetCurrentProcessId();
}
std::uint32_t CurrentThreadId()
{
    return GetCurrentThreadId();
}

// Names formed from the counter must differ between two calls, however close
// together; the counter's resolution does not promise that, so a repeated
// reading is moved on by one tick.
std::uint64_t PerfCounter()
{
    static std::atomic<std::uint64_t> last{0};
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    std::uint64_t value = static_cast<std::uint64_t>(now.QuadPart);
    std::uint64_t seen = last.load(std::memory_order_relaxed);
    do {
        if (value <= seen) value = seen + 1;
    } while (!last.compare_exchange_weak(seen, value, std::memory_order_relaxed));
    return value;
}

std::uint64_t PerfFrequency()
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<std::uint64_t>(frequency.QuadPart);
}

}  // namespace velmidi::platform
