#pragma once
// A renderer without a process: the platform layer's handles, events and
// mapping kept in this process, with every answer the renderer gives taken
// from a script of fuzzed bytes. The renderer link and the decoders are built
// against it instead of a real backend.

#include <cstddef>
#include <cstdint>

namespace velmidi::fuzz {

// Starts a fresh run on script (not copied; it must outlive the run).
void BeginStandIn(const std::uint8_t* script, std::size_t size);
// Handles the link has opened and not yet closed.
int OpenStandInHandles();
// Frees the views of the run.
void EndStandIn();

}  // namespace velmidi::fuzz
