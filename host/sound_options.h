#pragma once
// The render options that shape the sound: the plug-in never reads them, so
// they reach the renderer program through its own documented configuration
// (hosting/renderer_variables.h), and come back through the renderer's
// report (VELMIDI_REPORT): which engine and SoundFont played, and what failed.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hosting/private_file.h"
#include "hosting/renderer_variables.h"

namespace velmidi::host {

enum class Verbosity { Quiet, Normal, Verbose };

// The SoundFonts as given (none: the renderer's own), and -v or -q for the log.
struct SoundOptions : RendererSound {
    Verbosity verbosity = Verbosity::Normal;
};

// Refuses what cannot play before anything starts: a --soundfont that is not
// a file (HostError RendererFailed, exit 7, naming it).
void CheckSoundOptions(const SoundOptions& options);
// Sets the variables for every renderer started from now on. Call before
// any renderer starts: the environment is the process's.
void PassToRenderer(const SoundOptions& options, const std::filesystem::path& reportPath);
// What one song's renderers are started with on top of those: its report
// file, and its name for each line they tell on stderr, so that the songs
// of a batch can be told apart.
RendererVariables SongVariables(const std::filesystem::path& song, const std::filesystem::path& reportPath);

// What the renderers of a run said, gathered from their report file.
struct PlayedWith {
    std::string engine;                     // "fluidsynth", "tone", or empty when none reported
    std::string soundFont;                  // the ones FluidSynth played, if it did ("A, then B on top")
    std::string badSoundFont;               // the one that did not load, as the renderer was given it
    std::vector<std::string> fallbacks;     // why the tone engine stood in
    std::vector<std::string> failures;      // why a song could not be played as asked
    std::set<std::pair<int, int>> missing;  // instruments (bank, program) the SoundFont lacked
};

// A --soundfont that did not load, named as the user gave it: throws
// HostError(Usage), as for any value refused. Nothing when every one loaded
// (or the one that failed came from the renderer's own configuration).
void CheckSoundFontsLoaded(const SoundOptions& options, const PlayedWith& played);

// The report file of one run: private, in the temporary folder, removed at the end.
class RendererReport {
public:
    RendererReport();  // throws HostError(OutputFailed) when it cannot be made
    RendererReport(const RendererReport&) = delete;
    RendererReport& operator=(const RendererReport&) = delete;

    const std::filesystem::path& Path() const { return file_.Path(); }
    PlayedWith Read() const;

private:
    PrivateFile file_;
};

// ", FluidSynth with /usr/share/sounds/sf2/default-GM.sf2" or ", the tone engine"; "" when unknown.
std::string PlayedText(const PlayedWith& played);
// The notes worth a line on stderr: a fallback, the instruments missing.
std::vector<std::string> PlayedNotes(const PlayedWith& played);

}  // namespace velmidi::host
