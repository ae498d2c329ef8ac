#pragma once
// The renderer's closing line on stderr when its synth ran out of voices, so
// a user can tell that a song needs more of them and where to ask for more.

#include <cstdint>
#include <string>

#include "synth/synth_engine.h"

namespace velmidi::synth {

// Empty when no voice was lost; polyphony 0 leaves the voice count unsaid.
std::string VoiceLossSummary(const VoiceLoss& lost, std::uint32_t polyphony);

}  // namespace velmidi::synth
