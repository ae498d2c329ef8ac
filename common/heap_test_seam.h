#pragma once
// Test-only: makes one chosen heap block of common/heap.h fail, as if memory
// had run out. Production code never calls these; while nothing is asked,
// an allocation costs one relaxed load more.

#include <cstdint>

namespace velmidi::common::test {

inline constexpr std::uint64_t kCountOnly = UINT64_MAX;  // counts, fails none

// From now on counts the blocks asked for and fails the nth (1 = the next
// one) and that one alone; 0 stops counting.
void FailHeapBlock(std::uint64_t nth);
// Blocks asked for since the last FailHeapBlock, the failed one included.
std::uint64_t HeapBlocksAsked();

}  // namespace velmidi::common::test
