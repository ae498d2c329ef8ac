// --soundfont, --gain, --reverb, --chorus, --polyphony, --engine, -v and -q.
#include "host/sound_option_flags.h"

#include <sstream>

namespace velmidi::host {
namespace {

// Checks that say the allowed range in words, not in the type's limits.
CLI::Validator GainCheck()
{
    return CLI::Validator(
        [](std::string& text) {
            std::istringstream in(text);
            double db = 0;
            if (in >> db && in.eof() && db >= kMinGainDb && db <= kMaxGainDb) return std::string();
            return "takes a number of decibels from -60 to 20 (0 is FluidSynth's own level), not \"" + text +
                   "\"";
        },
        "DB");
}

CLI::Validator PolyphonyCheck()
{
    return CLI::Validator(
        [](std::string& text) {
            std::istringstream in(text);
            unsigned long voices = 0;
            if (text.find_first_not_of("0123456789") == std::string::npos && in >> voices && voices >= 1 &&
                voices <= kMaxPolyphony)
                return std::string();
            return "takes a whole number of voices from 1 to 65535, not \"" + text + "\"";
        },
        "N");
}

CLI::Validator OneOf(std::vector<std::string> words)
{
    return CLI::Validator(
        [words](std::string& text) {
            for (const auto& word : words)
                if (text == word) return std::string();
            std::string list;
            for (const auto& word : words) list += (list.empty() ? "" : " or ") + word;
            return "takes " + list + ", not \"" + text + "\"";
        },
        "");
}

}  // namespace

void AddSoundOptions(CLI::App* render, SoundOptions& sound)
{
    const char* group = "Sound (passed to the renderer program; the plug-in never reads them)";
    render->add_option("--soundfont", sound.soundFont, "SoundFont (.sf2, .sf3) for FluidSynth to play with")
        ->type_name("PATH")
        ->group(group);
    render->add_option("--gain", sound.gainDb, "loudness in dB on top of FluidSynth's own, -60 to 20")
        ->check(GainCheck())
        ->type_name("DB")
        ->group(group);
    render->add_option("--reverb", sound.reverb, "FluidSynth's reverb: on or off")
        ->check(OneOf({"on", "off"}))
        ->type_name("on|off")
        ->group(group);
    render->add_option("--chorus", sound.chorus, "FluidSynth's chorus: on or off")
        ->check(OneOf({"on", "off"}))
        ->type_name("on|off")
        ->group(group);
    render->add_option("--polyphony", sound.polyphony, "voices each renderer may sound at once, 1 to 65535")
        ->check(PolyphonyCheck())
        ->type_name("N")
        ->group(group);
    render->add_option("--engine", sound.engine, "tone (built in) or fluidsynth")
        ->check(OneOf({"tone", "fluidsynth"}))
        ->type_name("ENGINE")
        ->group(group);
    auto* verbose = render->add_flag_callback(
        "-v,--verbose", [&sound] { sound.verbosity = Verbosity::Verbose; },
        "show every message of the renderer and FluidSynth");
    auto* quiet = render->add_flag_callback(
        "-q,--quiet", [&sound] { sound.verbosity = Verbosity::Quiet; }, "show errors only");
    verbose->excludes(quiet);
}

}  // namespace velmidi::host
