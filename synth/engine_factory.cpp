// Engine choice, with the tone engine as the fallback that always works.

#include "synth/engine_factory.h"

#include <cstdio>

#include "synth/fluid_engine.h"
#include "synth/tone_engine.h"

namespace velmidi::synth {

EngineFactory MakeEngineFactory(const RendererConfig& config, const std::string& programName)
{
    auto fluidUsable = std::make_shared<bool>(config.engine != EngineChoice::Tone);
    return [config, programName, fluidUsable](std::uint32_t sampleRate,
                                              std::uint32_t channels) -> std::unique_ptr<SynthEngine> {
        if (*fluidUsable) {
            FluidOptions options{config.soundFont, sampleRate, channels, config.dynamicSampleLoading,
                                 config.polyphony};
            std::string error;
            if (auto engine = CreateFluidEngine(options, &error)) return engine;
            std::fprintf(stderr, "%s: no SoundFont loaded (%s); playing with the built-in tone engine\n",
                         programName.c_str(), error.c_str());
            *fluidUsable = false;
        }
        return std::make_unique<ToneEngine>(sampleRate, channels);
    };
}

}  // namespace velmidi::synth
