#pragma once
// Large plain heap blocks: taken with malloc and freed with free() like every
// other block, but with the system asked to back them with large pages where
// it offers them, so that filling one costs a few page faults, not thousands.

#include <cstddef>

namespace velmidi::common {

inline constexpr std::size_t kLargeBlockBytes = std::size_t{4} << 20;  // always spans a 2 MB large page

// HeapAllocate(bytes), advised when at least kLargeBlockBytes; nullptr when out of memory.
void* AllocateLargeBlock(std::size_t bytes);
// Asks for large pages behind the block's pages: a hint, never a failure.
// Built from the backend's own file (platform/<backend>/large_pages/).
void AdviseLargePages(void* block, std::size_t bytes);

}  // namespace velmidi::common
