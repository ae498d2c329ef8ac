// AllocateLargeBlock: an ordinary heap block with the large-page hint.

#include "common/large_block.h"

#include "common/heap.h"

namespace velmidi::common {

void* AllocateLargeBlock(std::size_t bytes)
{
    void* block = HeapAllocate(bytes);
    if (block != nullptr && bytes >= kLargeBlockBytes) AdviseLargePages(block, bytes);
    return block;
}

}  // namespace velmidi::common
