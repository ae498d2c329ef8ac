// Large pages on Windows come only from VirtualAlloc with the lock-pages
// privilege, never behind a heap block, so the hint has nothing to ask for.

#include "common/large_block.h"

namespace velmidi::common {

void AdviseLargePages(void*, std::size_t) {}

}  // namespace velmidi::common
