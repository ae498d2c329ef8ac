#pragma once
// The renderer program's own sound settings as a host hands them on: the
// plug-in never reads them, so they reach the renderer through its
// documented environment variables (VELMIDI_SOUNDFONT, VELMIDI_ENGINE,
// VELMIDI_GAIN, VELMIDI_REVERB, VELMIDI_CHORUS, VELMIDI_POLYPHONY,
// VELMIDI_THREADS, VELMIDI_LOG), which every renderer started from the
// process inherits.
//
// The environment is the process's, and the renderers are spawned inside
// the plug-in's Open. So variables that belong to one song (two elements in
// one pipeline, each song of a batch) are set under one process-wide lock
// held only around that Open, and put back afterwards; every Open that sets
// nothing of its own still takes the lock, so that no spawn reads the
// environment while another thread changes it.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmidi::host {

inline constexpr double kMinGainDb = -60;  // as the renderer takes them
inline constexpr double kMaxGainDb = 20;
inline constexpr unsigned kMaxPolyphony = 65535;  // FluidSynth's own bound
inline constexpr unsigned kMaxThreads = 256;      // the renderer's bound

// What a host asks of the renderer's sound; an empty or unset field leaves
// the renderer's own configuration in force.
struct RendererSound {
    std::vector<std::filesystem::path> soundFonts;  // stacked in order, each later one on top
    std::optional<double> gainDb;                   // on top of FluidSynth's own level
    std::string reverb;                             // "on", "off" or empty
    std::string chorus;
    std::optional<unsigned> polyphony;  // voices; 0: the renderer's auto
    // Synthesis threads of each renderer: a count or "auto" (a share of the
    // processors, which each renderer works out among those running beside
    // it, so one value serves every song of a run).
    std::string threads;
    std::string engine;  // "auto", "tone", "fluidsynth" or empty
    std::string log;     // "quiet", "normal", "verbose" or empty
};

using RendererVariables = std::vector<std::pair<std::string, std::string>>;  // name, value

// The variables that say sound to the renderer. A SoundFont asks for
// FluidSynth unless an engine is named.
RendererVariables VariablesFor(const RendererSound& sound);

// Sets variables for every renderer started from now on, under the lock.
void SetForEveryRenderer(const RendererVariables& variables);
// Tells every renderer started from now on how many songs render side by
// side, so that an automatic share of the processors leaves the others theirs.
void TellSongsAtOnce(unsigned songs);

// While it lives, the process's renderers are started with variables set
// (a value replaces what the environment held) and no other thread changes
// the environment; the old values come back when it ends. Hold it around
// the plug-in's Open alone: another host's Open waits for it.
class RendererVariablesScope {
public:
    explicit RendererVariablesScope(const RendererVariables& variables);
    ~RendererVariablesScope();
    RendererVariablesScope(const RendererVariablesScope&) = delete;
    RendererVariablesScope& operator=(const RendererVariablesScope&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace velmidi::host
