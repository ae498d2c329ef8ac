#pragma once
// Counts the bytes the process holds on the C heap, so a benchmark can report
// the peak that one load and merge needs. Counting is done by replacing
// malloc, calloc, realloc and free in the benchmark program only.

#include <cstddef>

namespace velmidi::bench {

// Starts a new peak at the bytes held now.
void StartHeapPeak();
// The most bytes held above the start since StartHeapPeak.
std::size_t HeapPeakBytes();

}  // namespace velmidi::bench
