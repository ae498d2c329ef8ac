#pragma once
// The plug-in's plain heap blocks are all taken here, from the malloc family,
// and released with free() as before: one place, so that a test can make any
// one of them fail (common/heap_test_seam.h) and see the failure handled.

#include <cstddef>

namespace velmidi::common {

// malloc(bytes); nullptr when out of memory.
void* HeapAllocate(std::size_t bytes);
// calloc(count, size); nullptr when out of memory.
void* HeapAllocateZeroed(std::size_t count, std::size_t size);
// realloc(block, bytes); nullptr, with block untouched, when out of memory.
void* HeapReallocate(void* block, std::size_t bytes);

}  // namespace velmidi::common
