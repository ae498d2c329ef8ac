// Large pages on Linux: transparent huge pages, which a mapping asks for with
// MADV_HUGEPAGE when the system leaves them to the program's choice. Built
// into the common library, so that the floors below the platform layer can
// use it without reaching up.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "common/large_block.h"

namespace velmidi::common {

void AdviseLargePages(void* block, std::size_t bytes)
{
    // The advice goes to whole pages: the block's own, and the parts of its
    // first and last page that it shares with the allocator or a neighbour,
    // which a hint cannot harm.
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t start = at & ~(page - 1);
    const std::uintptr_t end = (at + bytes + page - 1) & ~(page - 1);
    // Refused (no huge pages in this kernel, or switched off): the block
    // works as it is, in small pages.
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace velmidi::common
