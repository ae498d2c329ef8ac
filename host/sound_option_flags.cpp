// --soundfont, --gain, --reverb, --chorus, --polyphony, --threads, --engine, -v and -q.
#include "host/sound_option_flags.h"

#include "host/option_checks.h"

namespace velmidi::host {
// Ties each sound flag of the render command to a field of one SoundOptions, so that parsing the
// command line fills the object directly. CLI11 holds on to those fields by reference, and the -v
// and -q callbacks capture sound the same way, so sound must outlive the parse. Values are checked
// while parsing, and the field of a flag that is not given keeps what it held before.
void AddSoundOptions(CLI::App* render, SoundOptions& sound)
{
    const char* group = "Sound (passed to the renderer program; the plug-in never reads them)";
    // A vector option would otherwise take every plain argument after it. With
    // allow_extra_args(false) each --soundfont takes one path, so in "--soundfont a.sf2 song.mid"
    // the song is left for the command's own arguments.
    render
        ->add_option("--soundfont", sound.soundFonts,
                     "SoundFont (.sf2, .sf3) for FluidSynth to play with; repeat it to stack several, each "
                     "later one on top, as fluidsynth stacks them (default: the renderer's own, Debian's "
                     "General MIDI SoundFont)")
        ->type_name("PATH")
        ->allow_extra_args(false)
        ->group(group);
    // The help text spells the range out while the check uses the constants, so they have to be
    // changed together.
    render
        ->add_option("--gain", sound.gainDb,
                     "loudness in dB on top of FluidSynth's own, -60 to 20 (default 0)")
        ->check(DecimalCheck(kMinGainDb, kMaxGainDb, "decibels (0 is FluidSynth's own level)"))
        ->type_name("DB")
        ->group(group);
    render
        ->add_option("--reverb", sound.reverb,
                     "FluidSynth's reverb: on or off (default: FluidSynth's own, on)")
        ->check(OneOfCheck({"on", "off"}))
        ->type_name("on|off")
        ->group(group);
    render
        ->add_option("--chorus", sound.chorus,
                     "FluidSynth's chorus: on or off (default: FluidSynth's own, on)")
        ->check(OneOfCheck({"on", "off"}))
        ->type_name("on|off")
        ->group(group);
    render
        ->add_option("--polyphony", sound.polyphony,
                     "voices each renderer may sound at once, 1 to 65535 (default: FluidSynth's "
                     "256 for each 16 channels)")
        ->check(WholeNumberCheck(1, kMaxPolyphony, "voices"))
        ->type_name("N")
        ->group(group);
    // The | accepts a value that passes either check: "8" passes the first, "auto" the second, and
    // "many" fails both.
    render
        ->add_option("--threads", sound.threads,
                     "threads each renderer synthesises on with FluidSynth, 1 to 256, or auto (default: "
                     "the processors velmidi may use, shared among the renderers running at once)")
        ->check(WholeNumberCheck(1, kMaxThreads, "threads") | OneOfCheck({"auto"}))
        ->type_name("N|auto")
        ->group(group);
    render
        ->add_option(
            "--engine", sound.engine,
            "tone (built in) or fluidsynth (default: fluidsynth when its SoundFont loads, else tone)")
        ->check(OneOfCheck({"tone", "fluidsynth"}))
        ->type_name("ENGINE")
        ->group(group);
    auto* verbose = render->add_flag_callback(
        "-v,--verbose", [&sound] { sound.verbosity = Verbosity::Verbose; },
        "show every message of the renderer and FluidSynth");
    auto* quiet = render->add_flag_callback(
        "-q,--quiet", [&sound] { sound.verbosity = Verbosity::Quiet; }, "show errors only");
    // Giving both flags is a parse error, so the order of the two callbacks never decides the
    // verbosity.
    verbose->excludes(quiet);
}

}  // namespace velmidi::host
