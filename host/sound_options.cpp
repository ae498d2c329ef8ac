// Sound options to the renderer's environment, and its report read back.
#include "host/sound_options.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "hosting/exit_codes.h"
#include "hosting/private_file.h"

namespace velmidi::host {
namespace {

}  // namespace

// Carries the sound options to the renderer in environment variables, and turns the report it
// writes back into a result and into text for the user. CheckSoundOptions and PassToRenderer
// belong before the first renderer starts; RendererReport::Read belongs after the renderers have
// written to the file named in VELMIDI_REPORT. The PlayedWith that Read returns is what
// CheckSoundFontsLoaded, PlayedText and PlayedNotes work from.
void CheckSoundOptions(const SoundOptions& options)
{
    std::error_code error;
    for (const auto& font : options.soundFonts)
        if (!std::filesystem::is_regular_file(font, error))
            throw HostError(ExitCode::Usage,
                            "the SoundFont " + font.string() + " (--soundfont " + font.string() +
                                ") does not exist or is not a file; name an .sf2 or .sf3 file.");
}

void PassToRenderer(const SoundOptions& options, const std::filesystem::path& reportPath)
{
    // Copies only the RendererSound part. Verbosity stays behind and travels as the log text
    // instead; at Normal, log keeps the value it came with.
    RendererSound sound = options;
    if (options.verbosity != Verbosity::Normal)
        sound.log = options.verbosity == Verbosity::Quiet ? "quiet" : "verbose";
    RendererVariables variables = VariablesFor(sound);
    variables.emplace_back("VELMIDI_REPORT", reportPath.string());
    SetForEveryRenderer(variables);
}

RendererVariables SongVariables(const std::filesystem::path& song, const std::filesystem::path& reportPath)
{
    return {{"VELMIDI_REPORT", reportPath.string()}, {"VELMIDI_SONG", song.string()}};
}

void CheckSoundFontsLoaded(const SoundOptions& options, const PlayedWith& played)
{
    std::string given;
    // The report holds the path as the renderer was given it, so the user's path is made absolute
    // to compare: "a.sf2" typed in /music matches "/music/a.sf2". This depends on the current
    // directory being the same as when the path was passed on. The message still quotes what was
    // typed.
    for (const auto& font : options.soundFonts)
        if (std::filesystem::absolute(font).string() == played.badSoundFont) given = font.string();
    if (given.empty()) return;
    throw HostError(ExitCode::Usage, "the SoundFont " + given + " (--soundfont " + given +
                                         ") did not load: FluidSynth cannot read it as a SoundFont; name an "
                                         ".sf2 or .sf3 file (-v shows FluidSynth's own messages).");
}

RendererReport::RendererReport() : file_(MakePrivateFile(PrivateFileKind::RendererReport, "", 0)) {}

PlayedWith RendererReport::Read() const
{
    PlayedWith played;
    std::ifstream in(file_.Path());
    // Each renderer tells its engine, then its SoundFonts; the renderers of
    // a split song play the same ones, so the first renderer's list is told.
    std::string fonts;
    // A list of fonts is complete only when the next engine line or the end of the file comes. For
    // "engine fluidsynth", "soundfont A", "soundfont B", "engine fluidsynth", "soundfont A", the
    // second engine line stores "A, then B", and the last list is dropped because soundFont is
    // already set.
    for (std::string line; std::getline(in, line);) {
        const auto space = line.find(' ');
        const std::string word = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (word == "engine") {
            if (played.soundFont.empty()) played.soundFont = fonts;
            fonts.clear();
        }
        // Any other engine replaces "tone", but "tone" never replaces it, so one renderer falling
        // back does not hide that another played with FluidSynth.
        if (word == "engine" && (played.engine.empty() || played.engine == "tone")) played.engine = rest;
        if (word == "soundfont") {
            if (!fonts.empty()) fonts += ", then ";
            fonts += rest;
        }
        if (word == "badfont") played.badSoundFont = rest;
        // Only the first fallback is kept, while every failure is.
        if (word == "fallback" && played.fallbacks.empty()) played.fallbacks.push_back(rest);
        if (word == "failed") played.failures.push_back(rest);
        int bank = 0, program = 0;
        // A line without two numbers is ignored, and the set counts an instrument once however
        // many renderers report it.
        if (word == "missing" && std::istringstream(rest) >> bank >> program)
            played.missing.emplace(bank, program);
    }
    // No engine line follows the last renderer's fonts, so a list still open is stored here.
    if (played.soundFont.empty()) played.soundFont = fonts;
    return played;
}

std::string PlayedText(const PlayedWith& played)
{
    if (played.engine == "fluidsynth") return ", FluidSynth with " + played.soundFont;
    if (played.engine == "tone") return ", the tone engine";
    return "";
}

std::vector<std::string> PlayedNotes(const PlayedWith& played)
{
    std::vector<std::string> notes;
    for (const auto& fallback : played.fallbacks)
        notes.push_back("the renderer found " + fallback + " and played with its built-in tone engine.");
    if (!played.missing.empty())
        notes.push_back(std::to_string(played.missing.size()) +
                        (played.missing.size() == 1 ? " instrument" : " instruments") +
                        " missing from the SoundFont, played with bank 0 instead (-v lists them).");
    return notes;
}

}  // namespace velmidi::host
