#pragma once
// The renderer program's own configuration: which engine, which SoundFont.
// Read from velmidi-renderer.ini beside the program, then from the
// environment, which wins:
//   VELMIDI_ENGINE=auto|tone|fluidsynth      ini: engine=auto|tone|fluidsynth
//   VELMIDI_SOUNDFONT=PATH                   ini: soundfont=PATH (none = tone engine)
//                                            ini: dynamic-sample-loading=1|0
//   VELMIDI_POLYPHONY=N|auto                 ini: polyphony=N|auto
//   VELMIDI_GAIN=DB                          ini: gain=DB (added to FluidSynth's own level)
//   VELMIDI_REVERB=on|off                    ini: reverb=on|off
//   VELMIDI_CHORUS=on|off                    ini: chorus=on|off
//   VELMIDI_LOG=quiet|normal|verbose         ini: log=... (FluidSynth's own messages)
//   VELMIDI_THREADS=N|auto                   ini: threads=N|auto (FluidSynth's synthesis threads)
//   VELMIDI_SONGS_AT_ONCE=N                  songs the host renders side by side (a batch)
//   VELMIDI_REPORT=FILE                      lines on what played, appended to FILE
//   VELMIDI_SONG=NAME                        the song, named before each line told on stderr
// auto (the default) plays with FluidSynth when the SoundFont loads; only the
// built-in default SoundFont may fall back to the tone engine: one named by
// the file or the environment that does not load fails the song. fluidsynth
// does the same, and is there to undo a file's engine=tone from the
// environment. An engine, gain or switch value it does not know is refused.
// tone (or soundfont=none) is the deterministic engine the tests use.
// polyphony is FluidSynth's voice count; auto gives 256 voices for each 16
// channels the song needs, so a TimidiS4 playing four ports has as many
// voices as four TimidiCPs split per port. threads is how many threads
// FluidSynth synthesises on; auto shares the processors this process may run
// on (its affinity) among the renderers its host runs at once, counted when
// the first block is asked for, by when every renderer of the song has
// started, and divided again by the songs the host renders at once: a song
// that starts before the others of its batch then leaves them their share.
// The tone engine always plays on one thread. The plug-in reads
// none of this.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmidi::synth {

inline constexpr char kConfigFileName[] = "velmidi-renderer.ini";
inline constexpr char kDefaultSoundFont[] = "/usr/share/sounds/sf2/default-GM.sf2";

inline constexpr std::uint32_t kAutoPolyphony = 0;  // voices from the channels in use
inline constexpr std::uint32_t kAutoThreads = 0;    // a share of the processors the process may use
inline constexpr std::uint32_t kMaxThreads = 256;   // synth.cpu-cores' upper bound

enum class EngineChoice : std::uint8_t { Auto, Tone, FluidSynth };
enum class LogLevel : std::uint8_t { Quiet, Normal, Verbose };

inline constexpr double kMinGainDb = -60;
inline constexpr double kMaxGainDb = 20;

struct RendererConfig {
    EngineChoice engine = EngineChoice::Auto;
    // One SoundFont a line: FluidSynth stacks them in that order, each later
    // one on top of those before, so its presets win where they overlap.
    std::string soundFont = kDefaultSoundFont;
    bool dynamicSampleLoading = true;  // FluidSynth loads samples when a preset is first used
    std::uint32_t polyphony = kAutoPolyphony;
    std::uint32_t threads = kAutoThreads;
    std::uint32_t songsAtOnce = 1;  // songs the host renders side by side, each with its renderers
    std::string soundFontAskedBy;   // "VELMIDI_SOUNDFONT" or the file; empty for the default
    double gainDb = 0;              // on top of FluidSynth's own gain
    std::optional<bool> reverb;     // unset: FluidSynth's own default
    std::optional<bool> chorus;
    LogLevel log = LogLevel::Normal;
    std::string reportPath;             // empty: nobody asked for a report
    std::string songName;               // as the host names it; empty: lines name no song
    std::vector<std::string> refusals;  // values that cannot be played with; the song fails
};

// Applies "key=value" lines; '#' and ';' start comments, [section] lines and
// blank lines are skipped. Each line it cannot use adds a warning; a value
// of a known key that cannot be used adds a refusal.
void ApplyConfigText(const std::string& text, RendererConfig* config, std::vector<std::string>* warnings);
// Applies VELMIDI_ENGINE, VELMIDI_SOUNDFONT and VELMIDI_POLYPHONY, given as
// null when unset.
void ApplyEnvironment(const char* engine, const char* soundFont, const char* polyphony,
                      RendererConfig* config, std::vector<std::string>* warnings);
// Applies VELMIDI_GAIN, VELMIDI_REVERB, VELMIDI_CHORUS, VELMIDI_LOG,
// VELMIDI_THREADS, VELMIDI_SONGS_AT_ONCE, VELMIDI_REPORT and VELMIDI_SONG through lookup (getenv, or a
// table in tests).
void ApplySoundEnvironment(const char* (*lookup)(const char* name), RendererConfig* config,
                           std::vector<std::string>* warnings);
// The whole lookup for the program at argv0: defaults, file, environment.
RendererConfig ReadRendererConfig(const char* argv0, std::vector<std::string>* warnings);
// The synthesis threads of one renderer: threads itself, or for auto the
// processors usable divided among the renderers running side by side and
// the songs rendered at once (at least 1 each); at most kMaxThreads. The
// renderers counted include at least those of this renderer's own song, so
// that the songs of a batch together never take more than the processors.
std::uint32_t ResolveThreads(std::uint32_t threads, std::uint32_t usableProcessors, std::uint32_t renderers,
                             std::uint32_t songsAtOnce = 1);

}  // namespace velmidi::synth
