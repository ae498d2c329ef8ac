// Stands in for the FluidSynth engine in builds without libfluidsynth.

#include "synth/fluid_engine.h"

namespace velmidi::synth {

std::unique_ptr<SynthEngine> CreateFluidEngine(const FluidOptions&, std::string* error, std::string*)
{
    *error = "this renderer was built without FluidSynth";
    return nullptr;
}

std::vector<std::pair<int, int>> MissingFluidInstruments()
{
    return {};
}

std::string FluidVersion()
{
    return {};
}

}  // namespace velmidi::synth
