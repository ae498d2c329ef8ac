#pragma once
// Picks the synthesis engine from the renderer's configuration: FluidSynth
// when a SoundFont loads, the built-in tone engine otherwise.

#include <string>

#include "synth/protocol_server.h"
#include "synth/renderer_config.h"

namespace velmidi::synth {

// The factory tries FluidSynth unless the configuration asks for the tone
// engine; the first time it cannot, it says so on stderr under programName
// and makes tone engines from then on.
EngineFactory MakeEngineFactory(const RendererConfig& config, const std::string& programName);

}  // namespace velmidi::synth
