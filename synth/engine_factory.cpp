// Engine choice: FluidSynth with the SoundFont asked for, or the tone engine.
// Only the built-in default SoundFont may fall back to the tone engine; one
// that was asked for and does not load fails the song.

#include "synth/engine_factory.h"

#include <cstdio>
#include <sstream>

#include "synth/fluid_engine.h"
#include "synth/render_report.h"
#include "synth/stderr_lines.h"
#include "synth/tone_engine.h"

namespace velmidi::synth {
namespace {

// One instance is shared by all copies of a factory, so what one call learns holds for the later
// ones.
struct FactoryState {
    // Starts false when the configuration asks for the tone engine, and turns false for good once
    // the default SoundFont has failed to load.
    bool fluidUsable;
    bool reported = false;  // the engine is told once, however often it is made
};

void TellEngine(const RendererConfig& config, FactoryState& state, const std::string& engine)
{
    if (state.reported) return;
    state.reported = true;
    std::string fonts;
    std::istringstream list(config.soundFont);
    for (std::string font; std::getline(list, font);)
        if (!font.empty()) fonts += "soundfont " + font + "\n";
    AppendReport(config.reportPath, "engine " + engine + "\n" + (engine == "tone" ? "" : fonts));
}

}  // namespace

EngineFactory MakeEngineFactory(const RendererConfig& config, const std::string& programName)
{
    auto state = std::make_shared<FactoryState>(FactoryState{config.engine != EngineChoice::Tone});
    return [config, programName, state](std::uint32_t sampleRate,
                                        std::uint32_t channels) -> std::unique_ptr<SynthEngine> {
        if (state->fluidUsable) {
            FluidOptions options;
            options.soundFont = config.soundFont;
            options.sampleRate = sampleRate;
            options.channelCount = channels;
            options.dynamicSampleLoading = config.dynamicSampleLoading;
            options.gainDb = config.gainDb;
            options.reverb = config.reverb;
            options.chorus = config.chorus;
            options.log = config.log;
            options.polyphony = config.polyphony;
            options.threads = config.threads;
            options.songsAtOnce = config.songsAtOnce;
            std::string error;
            std::string failedFont;
            if (auto engine = CreateFluidEngine(options, &error, &failedFont)) {
                TellEngine(config, *state, "fluidsynth");
                return engine;
            }
            if (!config.soundFontAskedBy.empty()) {
                const std::string message = "the SoundFont " + failedFont + " (asked for by " +
                                            config.soundFontAskedBy + ") did not load: " + error;
                if (config.reportPath.empty()) TellLine(programName, message);
                // The font apart, for the host to name it as its user gave it.
                AppendReport(
                    config.reportPath,
                    "failed " + message + "\n" + (failedFont.empty() ? "" : "badfont " + failedFont + "\n"));
                return nullptr;
            }
            const std::string reason = "no SoundFont loaded (" + error + ")";
            if (config.reportPath.empty())
                TellLine(programName, reason + "; playing with the built-in tone engine");
            AppendReport(config.reportPath, "fallback " + reason + "\n");
            state->fluidUsable = false;
        }
        TellEngine(config, *state, "tone");
        return std::make_unique<ToneEngine>(sampleRate, channels);
    };
}

}  // namespace velmidi::synth
