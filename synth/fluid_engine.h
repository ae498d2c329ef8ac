#pragma once
// The FluidSynth engine: a SoundFont synthesiser driven message by message.
// Built only where libfluidsynth is found; elsewhere a stub says so.

#include <cstdint>
#include <memory>
#include <string>

#include "synth/synth_engine.h"

namespace velmidi::synth {

struct FluidOptions {
    std::string soundFont;
    std::uint32_t sampleRate = 44100;
    std::uint32_t channelCount = 16;  // a multiple of 16
    bool dynamicSampleLoading = true;
};

// Null with a reason in error when FluidSynth is missing or the SoundFont
// does not load.
std::unique_ptr<SynthEngine> CreateFluidEngine(const FluidOptions& options, std::string* error);

}  // namespace velmidi::synth
