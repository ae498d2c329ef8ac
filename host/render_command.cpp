// The render command: its options, and the run they ask for.
#include "host/render_command.h"

#include <cmath>
#include <cstdio>
#include <system_error>

#include "host/audio_format.h"
#include "host/option_checks.h"
#include "host/song_input.h"
#include "host/sound_option_flags.h"
#include "hosting/exit_codes.h"
#include "hosting/interrupt.h"
#include "hosting/song_time.h"
#include "platform/platform.h"

namespace velmidi::host {
namespace {

// Takes the parsed options to one song's render or to a batch. What the options alone can tell is
// refused first, then the loop, format and sound options are prepared, and the session is made
// from the finished overrides. Refusals leave as HostError with their exit code. The args are
// changed on the way: options is completed from the separate fields.
int RunRender(RenderArgs& args, const std::filesystem::path& plugin)
{
    // "--set KEY VALUE" leaves VALUE among the songs: say so before anything else.
    for (const std::string& item : args.overrides)
        if (item.find('=') == std::string::npos)
            throw HostError(ExitCode::Usage,
                            "--set takes KEY=VALUE as one word, with no space around the '=': "
                            "write --set " +
                                item + "=VALUE.");
    if (args.recursive && args.folder.empty())
        throw HostError(ExitCode::Usage, "-r renders a folder's songs into a tree: add -d OUTDIR.");
    // This counts the words given, so a shell pattern that matches a single file still passes
    // without -d.
    if (args.songs.size() > 1 && args.folder.empty())
        throw HostError(ExitCode::Usage, "several songs need an output folder: add -d OUTDIR.");
    if (!args.output.empty() && !args.folder.empty())
        throw HostError(ExitCode::Usage, "give either -o OUT.wav (one song) or -d OUTDIR, not both.");
    // A zero here would become frame 0 as the end of the span, and the pull loop in RenderSong
    // would stop before its first frame.
    if (args.to && *args.to <= 0) throw HostError(ExitCode::Usage, "--to must lie after the song's start.");
    // Equal times are refused too: --from is the first frame kept and --to the first one not kept,
    // so 1:30 to 1:30 would keep nothing. Whether --from lies within the song is left to
    // CheckSpan, which needs the length.
    if (args.from && args.to && *args.to <= *args.from)
        throw HostError(ExitCode::Usage, "--to must lie after --from.");
    // Without --from the span begins at frame 0, where MoveToSpan has nothing to skip, so the flag
    // alone would change nothing.
    if (args.options.renderUpToFrom && !args.from)
        throw HostError(ExitCode::Usage, "--exact goes with --from: it says how to get there.");
    // This must come after the check for '=' above, which is meant for the user's own words, and
    // before the session below, which is given the overrides when it is made.
    AddLoopOverrides(args.loops, args.overrides);
    // Both times stay optional: RenderSong turns a missing --from into frame 0 and a missing --to
    // into the largest 64-bit frame, which means the stream's own end.
    args.options.fromSeconds = args.from;
    args.options.toSeconds = args.to;
    // The whole format request is replaced here, so the quality has to be set after it or it would
    // be lost.
    args.options.format = ParseFormatWord(args.format);
    args.options.format.quality = args.quality;
    CheckSoundOptions(args.sound);
    const bool quiet = args.sound.verbosity == Verbosity::Quiet;
    if (quiet) args.options.showProgress = false;
    args.options.tellNotes = !quiet;
    // The report must exist before its path is passed to the renderer and must live past
    // RenderSong, as it is read after a failure as well as after a finished render.
    RendererReport report;
    PassToRenderer(args.sound, report.Path());
    Session session({plugin, args.overrides});
    // Only several songs are searched for -; a lone one goes on to the batch or to the single
    // render below.
    if (args.songs.size() > 1 && std::find(args.songs.begin(), args.songs.end(), "-") != args.songs.end())
        throw HostError(ExitCode::Usage, "stdin (-) holds one song; render it on its own.");
    // A batch ends here with its own exit code: the output, terminal and rate checks below and the
    // closing lines are for a single song.
    if (!args.folder.empty()) {
        // Each song's line says what played it, from a report of its own.
        return ToInt(RenderBatch(session, CollectSongs(args.songs, args.recursive), args.folder, args.jobs,
                                 args.options));
    }
    // Exactly one song is left at this point: the option is required, and more than one without -d
    // was refused above.
    const auto& song = args.songs.front();
    if (IsStdin(song) && args.output.empty())
        throw HostError(ExitCode::Usage,
                        "a song read from stdin needs an output: add -o OUT.wav (or -o - for stdout).");
    // The default keeps only the file name, so music/song.mid is written as song.wav in the
    // current folder when --format names no container.
    const auto output = args.output.empty() ? DefaultOutputName(song, args.options.format) : args.output;
    // Descriptor 1 is stdout. A pipe or a redirection to a file passes.
    if (output == "-" && platform::IsTerminal(1))
        throw HostError(ExitCode::Usage,
                        "-o - writes audio to stdout, which is a terminal here; pipe it into "
                        "a program (| sox -t wav - -d) or name a file.");
    // RenderSong chooses the container from the same request and name, so a rate that does not fit
    // it is refused here before the song is opened.
    CheckRateFits(ChooseContainer(args.options.format, output).container, args.options.sampleRate);
    RenderResult result;
    try {
        result = RenderSong(session, song, output, args.options);
    } catch (const HostError& e) {
        // A reader that left on purpose (head, a player closed) needs no word under -q.
        if (e.Code() == ExitCode::OutputClosed && quiet) return ToInt(e.Code());
        // The renderer's own reason, when it gave one, names what failed.
        const PlayedWith played = report.Read();
        // Only a failed renderer is explained from its report; a usage error or an empty song
        // keeps its own message. The sound fonts are checked first, so what that check throws goes
        // out ahead of the first failure line below.
        if (e.Code() == ExitCode::RendererFailed) CheckSoundFontsLoaded(args.sound, played);
        if (e.Code() == ExitCode::RendererFailed && !played.failures.empty())
            throw HostError(ExitCode::RendererFailed, song.string() + ": " + played.failures.front() + ".");
        // The bare throw passes on the same exception, with its code and message unchanged.
        throw;
    }
    const PlayedWith played = report.Read();
    // Warnings say that the song is not all there: even -q shows them.
    for (const std::string& warning : result.warnings)
        std::fprintf(stderr, "velmidi: warning: %s\n", warning.c_str());
    // Warnings do not change the exit status: a song written with ports missing still returns 0.
    if (quiet) return 0;
    for (const auto& note : PlayedNotes(played)) std::fprintf(stderr, "velmidi: note: %s\n", note.c_str());
    if (played.engine == "tone" &&
        (args.sound.gainDb || !args.sound.reverb.empty() || !args.sound.chorus.empty()))
        std::fprintf(stderr,
                     "velmidi: note: the tone engine played, which has no gain, reverb or chorus to set; "
                     "those are FluidSynth's.\n");
    // With the audio on stdout, every word goes to stderr.
    std::fprintf(output == "-" ? stderr : stdout, "%s -> %s: %s%s\n", IsStdin(song) ? "stdin" : song.c_str(),
                 output == "-" ? "stdout" : output.c_str(), Summary(result).c_str(),
                 PlayedText(played).c_str());
    return 0;
}

}  // namespace

// Nothing is rendered while the command line is parsed. The options write straight into args and
// plugin, and run is set to a call that reads them later, so all three must outlive both the parse
// and that call. Checks of a single value sit here; those that compare options wait for RunRender,
// since options may come in any order.
void DefineRender(CLI::App& app, RenderArgs& args, std::filesystem::path& plugin, std::function<int()>& run)
{
    CLI::App* render =
        app.add_subcommand("render", "Render MIDI files to WAV (or FLAC, Ogg, ...) through the plug-in");
    render->footer(
        "Examples:\n"
        "  velmidi render song.mid                    writes ./song.wav\n"
        "  velmidi render song.mid -o take1.wav --rate 48000 --set SkipSilence=1\n"
        "  velmidi render song.mid --from 1:30 --to 2:00 -o middle.wav\n"
        "  velmidi render song.mid --from 1:30 --exact -o rest.wav   as a full render has it\n"
        "  velmidi render *.mid -d wav/ --jobs 4      one WAV per song in wav/\n"
        "  velmidi render game.mid --loops 2 --fade 10   the loop twice, then a 10 s fade\n\n"
        "  velmidi render song.mid -o song.flac        FLAC, chosen by the extension\n"
        "  velmidi render song.mid -o - | sox -t wav - -d      play it as it renders\n\n"
        "The output's extension chooses the container (.wav, .flac, .ogg, .opus, .mp3, .raw),\n"
        "unless --format names one; any other extension needs --format. WAV holds\n"
        "16-bit PCM unless --format asks for pcm24,\n"
        "float (32-bit), float64 or native (the decoder's own: 64-bit float for a split song).\n"
        "Converting to integer PCM clips and counts the clipped samples. -o - writes a\n"
        "streaming WAV to stdout (or what --format names: raw is little-endian and\n"
        "interleaved, flac, ogg, opus and mp3 stream as sox streams them); a FIFO or\n"
        "a device such as /dev/null is written into as it is, a symbolic link's target is\n"
        "replaced, and an existing file keeps its permissions.\n\n"
        "Exit status: 0 when written; see 'velmidi --help' for the others.");
    render->add_option("songs", args.songs, "MIDI files (.mid) to render")->required()->type_name("SONG.mid");
    render
        ->add_option("-o,--output", args.output,
                     "file to write, for one song (default: ./NAME.wav); - for stdout")
        ->type_name("OUT");
    render->add_option("-d,--dir", args.folder, "render every song to DIR/NAME.wav (created if missing)")
        ->type_name("DIR");
    render->add_flag("-r,--recursive", args.recursive,
                     "with -d: render the songs in the folders named and their subfolders into the same "
                     "tree under DIR");
    render->add_flag(
        "-n,--number-names", args.options.numberClashingNames,
        "with -d: number the outputs of songs of one name (NAME-2.wav) instead of refusing them");
    render->add_option("-j,--jobs", args.jobs, "songs rendered side by side with -d (default: one per core)")
        ->check(WholeNumberCheck(1, 256, "songs"))
        ->type_name("N");
    // The bounds are the same as those SelectSong accepts from a renderer, 8000 to 384000 Hz.
    render
        ->add_option("--rate", args.options.sampleRate,
                     "sample rate of the output, resampled after the plug-in when its renderers do not "
                     "play it (default: the renderer's, 48000 for Opus)")
        ->check(WholeNumberCheck(8000, 384000, "Hz"))
        ->type_name("HZ");
    // Each --set takes one word only. Otherwise, as the option fills a list, "--set SkipSilence=1
    // song.mid" would take the song as a second setting. It is also why a value set apart by a
    // space ends up among the songs, which RunRender catches by the missing '='.
    render->add_option("--set", args.overrides, "a setting for this run only, not saved (repeat for more)")
        ->type_name("KEY=VALUE")
        ->allow_extra_args(false);
    // The check runs before the function, so ParseSongTime gets text that has passed it; 1:30 is
    // stored as 90 seconds.
    render
        ->add_option_function<std::string>(
            "--from", [&args](const std::string& text) { args.from = ParseSongTime(text); },
            "start at this song time: seconds, m:ss(.s) or h:mm:ss (default: the song's start)")
        ->check(SongTimeCheck())
        ->type_name("TIME");
    render->add_flag("--exact", args.options.renderUpToFrom,
                     "with --from: render the song up to TIME and drop it, for audio bit for bit that of "
                     "a full render (slower; without it the renderer moves to TIME at once and strikes "
                     "the notes held there again)");
    render
        ->add_option_function<std::string>(
            "--to", [&args](const std::string& text) { args.to = ParseSongTime(text); },
            "stop at this song time: seconds, m:ss(.s) or h:mm:ss (default: the song's end)")
        ->check(SongTimeCheck())
        ->type_name("TIME");
    render
        ->add_option("--format", args.format,
                     std::string("output format: ") + FormatWords() +
                         " (default: the output's extension, else 16-bit PCM WAV)")
        ->check(CLI::Validator(
            [](std::string& word) {
                // For CLI11 an empty string means that the word is accepted; any other string is
                // the error shown to the user.
                return IsFormatWord(word)
                           ? std::string()
                           : "--format takes one of " + std::string(FormatWords()) + ", not \"" + word + "\"";
            },
            ""))
        ->type_name("FORMAT");
    AddLoopOptions(render, args.loops);
    // One range serves every container, because the container may be named later on the line or by
    // the output's extension. FLAC's narrower range is not told apart here.
    render
        ->add_option("--quality", args.quality,
                     "Vorbis, Opus and MP3: VBR quality 0 to 10, higher sounds better (default " +
                         std::to_string(kLossyQualityDefault) + "); FLAC: compression level 0 to 8, " +
                         "higher packs smaller (default " + std::to_string(kFlacLevelDefault) + ")")
        ->check(WholeNumberCheck(0, kLossyQualityBest, "steps"))
        ->type_name("Q");
    AddSoundOptions(render, args.sound);
    // With this flag PullAudio no longer ends at the first lost port but plays the others on, and
    // CheckPorts gives a warning where it would throw.
    render->add_flag("--allow-missing-ports", args.options.allowMissingPorts,
                     "write a split song even when some ports' renderers failed (a warning names them)");
    render
        ->add_option("--stall-timeout", args.options.stallTimeoutSeconds,
                     "stop the renderers when the render makes no progress this long (default 30; 0: wait)")
        ->check(NonNegativeCheck())
        ->type_name("SECONDS");
    // RenderSong adds this to the song's length, or to the whole file's end if a direct renderer
    // plays longer: a song of 180 s with the default 60 is given up on once it plays past 240 s.
    // With no length known there is no such limit.
    render
        ->add_option("--max-overrun", args.options.maxOverrunSeconds,
                     "stop a renderer playing this far past the song's end (default 60)")
        ->check(NonNegativeCheck())
        ->type_name("SECONDS");
    AddPluginOption(render, plugin);
    // The callback only stores the call, so every option, --plugin included, has its final value
    // by the time run is invoked.
    render->callback([&] { run = [&] { return RunRender(args, plugin); }; });
}

// Binds the option to the caller's path, which must outlive the parse and keeps its value when the
// option is not given.
void AddPluginOption(CLI::App* command, std::filesystem::path& plugin)
{
    command
        ->add_option("--plugin", plugin,
                     "velmidi.mox to load (default: the one beside velmidi, then ../lib/velmidi/)")
        ->type_name("PATH");
}

}  // namespace velmidi::host
