#pragma once
// Picks the synthesis engine from the renderer's configuration: FluidSynth
// when a SoundFont loads, the built-in tone engine otherwise.

#include <string>

#include "synth/protocol_server.h"
#include "synth/renderer_config.h"

namespace velmidi::synth {

// The factory tries FluidSynth unless the configuration asks for the tone
// engine. When the default SoundFont does not load it says so (stderr, or
// the report) and makes tone engines from then on; when a SoundFont that was
// asked for does not load it says so and returns null: the song fails.
EngineFactory MakeEngineFactory(const RendererConfig& config, const std::string& programName);

}  // namespace velmidi::synth
