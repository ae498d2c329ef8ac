// The plug-in's heap blocks, and the test seam that fails a chosen one.

#include "common/heap.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "common/heap_test_seam.h"

namespace velmidi::common {
namespace {

std::atomic<std::uint64_t> failingBlock{0};  // 0: the seam is off
std::atomic<std::uint64_t> blocksAsked{0};

bool Refused()
{
    const std::uint64_t failing = failingBlock.load(std::memory_order_relaxed);
    if (failing == 0) return false;
    return blocksAsked.fetch_add(1, std::memory_order_relaxed) + 1 == failing;
}

}  // namespace

void* HeapAllocate(std::size_t bytes)
{
    return Refused() ? nullptr : std::malloc(bytes);
}

void* HeapAllocateZeroed(std::size_t count, std::size_t size)
{
    return Refused() ? nullptr : std::calloc(count, size);
}

void* HeapReallocate(void* block, std::size_t bytes)
{
    return Refused() ? nullptr : std::realloc(block, bytes);
}

namespace test {

void FailHeapBlock(std::uint64_t nth)
{
    blocksAsked.store(0, std::memory_order_relaxed);
    failingBlock.store(nth, std::memory_order_relaxed);
}

std::uint64_t HeapBlocksAsked()
{
    return blocksAsked.load(std::memory_order_relaxed);
}

}  // namespace test
}  // namespace velmidi::common
