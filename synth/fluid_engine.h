#pragma once
// The FluidSynth engine: a SoundFont synthesiser driven message by message.
// Built only where libfluidsynth is found; elsewhere a stub says so.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "synth/renderer_config.h"

#include "synth/synth_engine.h"

namespace velmidi::synth {

struct FluidOptions {
    std::string soundFont;  // one a line, stacked in order: the last one's presets on top
    std::uint32_t sampleRate = 44100;
    std::uint32_t channelCount = 16;  // a multiple of 16
    bool dynamicSampleLoading = true;
    std::uint32_t polyphony = 0;  // 0: kVoicesPer16Channels for each 16 channels
    double gainDb = 0;            // added to FluidSynth's own gain
    std::optional<bool> reverb;   // unset: FluidSynth's default
    std::optional<bool> chorus;
    LogLevel log = LogLevel::Normal;       // which of FluidSynth's messages reach stderr
    std::uint32_t threads = kAutoThreads;  // synthesis threads (synth.cpu-cores); auto: settled later
    std::uint32_t songsAtOnce = 1;         // songs the host renders side by side, for auto's share
};

// As many voices for each 16 channels as FluidSynth's default gives one
// port, so that one synth playing several ports keeps every voice that
// separate synths, one per port, would.
inline constexpr std::uint32_t kVoicesPer16Channels = 256;
inline constexpr std::uint32_t kFluidMaxPolyphony = 65535;  // synth.polyphony's upper bound
// A song that strikes this many notes a second or more, on average from its
// first note to its last event ("black MIDI"), plays on kCrowdedParts synths,
// synth k sounding channel k of every port, rendered side by side. The count
// is the song's, never the processors', so the sound does not depend on them.
inline constexpr double kCrowdedNotesPerSecond = 2000;
inline constexpr std::uint32_t kCrowdedParts = 16;

// The voices a synth of channelCount channels gets: asked when it is not 0,
// else kVoicesPer16Channels for each 16 channels; at most kFluidMaxPolyphony.
inline std::uint32_t FluidPolyphony(std::uint32_t asked, std::uint32_t channelCount)
{
    const std::uint64_t blocks = channelCount > 16 ? (channelCount + 15) / 16 : 1;
    const std::uint64_t voices = asked != 0 ? asked : kVoicesPer16Channels * blocks;
    return static_cast<std::uint32_t>(voices < kFluidMaxPolyphony ? voices : kFluidMaxPolyphony);
}

// Null with a reason in error when FluidSynth is missing or a SoundFont does
// not load; failedSoundFont, when given, then names that SoundFont.
std::unique_ptr<SynthEngine> CreateFluidEngine(const FluidOptions& options, std::string* error,
                                               std::string* failedSoundFont = nullptr);
// The instruments (bank, program) FluidSynth found missing from the SoundFont
// and replaced, each once, in the order met. Their warnings are gathered
// here instead of being printed, unless the log is verbose.
std::vector<std::pair<int, int>> MissingFluidInstruments();
// The FluidSynth library in use ("2.3.1"); empty in a build without it.
std::string FluidVersion();

}  // namespace velmidi::synth
