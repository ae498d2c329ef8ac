#pragma once
// The cold case: one load and merge in a fresh process. The benchmark
// program starts itself again with --cold-child; the child times its first
// load and merge and hands the figure back through a file.

#include <cstdint>

namespace velmidi::bench {

// Runs one child; false when it could not be started or failed.
bool RunColdChild(std::uint32_t tracks, bool staggered, double* seconds);
// The child's work; its exit status.
int ColdChildMain(std::uint32_t tracks, bool staggered, const char* resultPath);

}  // namespace velmidi::bench
