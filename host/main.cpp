// velmidi: plays MIDI files through the velmidi.mox plug-in into WAV files,
// and shows and changes the plug-in's settings, as a media player would.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <thread>

#include "host/audio_format.h"
#include "host/commands.h"
#include "host/loop_options.h"
#include "host/option_checks.h"
#include "host/play_command.h"
#include "host/render.h"
#include "host/song_input.h"
#include "host/sound_option_flags.h"
#include "hosting/exit_codes.h"
#include "hosting/interrupt.h"
#include "hosting/song_time.h"
#include "platform/platform.h"

namespace velmidi::host {
namespace {

struct RenderArgs {
    std::vector<std::filesystem::path> songs;
    std::filesystem::path output;
    std::filesystem::path folder;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    std::string format;
    std::optional<int> quality;
    bool recursive = false;
    std::vector<std::string> overrides;
    RenderOptions options;
    SoundOptions sound;
    std::optional<double> from, to;
    LoopOptions loops;
};

void AddPluginOption(CLI::App* command, std::filesystem::path& plugin)
{
    command
        ->add_option("--plugin", plugin,
                     "velmidi.mox to load (default: the one beside velmidi, then ../lib/velmidi/)")
        ->type_name("PATH");
}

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
    if (args.songs.size() > 1 && args.folder.empty())
        throw HostError(ExitCode::Usage, "several songs need an output folder: add -d OUTDIR.");
    if (!args.output.empty() && !args.folder.empty())
        throw HostError(ExitCode::Usage, "give either -o OUT.wav (one song) or -d OUTDIR, not both.");
    if (args.to && *args.to <= 0) throw HostError(ExitCode::Usage, "--to must lie after the song's start.");
    if (args.from && args.to && *args.to <= *args.from)
        throw HostError(ExitCode::Usage, "--to must lie after --from.");
    if (args.options.renderUpToFrom && !args.from)
        throw HostError(ExitCode::Usage, "--exact goes with --from: it says how to get there.");
    AddLoopOverrides(args.loops, args.overrides);
    args.options.fromSeconds = args.from;
    args.options.toSeconds = args.to;
    args.options.format = ParseFormatWord(args.format);
    args.options.format.quality = args.quality;
    CheckSoundOptions(args.sound);
    const bool quiet = args.sound.verbosity == Verbosity::Quiet;
    if (quiet) args.options.showProgress = false;
    args.options.tellNotes = !quiet;
    RendererReport report;
    PassToRenderer(args.sound, report.Path());
    Session session({plugin, args.overrides});
    if (args.songs.size() > 1 && std::find(args.songs.begin(), args.songs.end(), "-") != args.songs.end())
        throw HostError(ExitCode::Usage, "stdin (-) holds one song; render it on its own.");
    if (!args.folder.empty()) {
        // Each song's line says what played it, from a report of its own.
        return ToInt(RenderBatch(session, CollectSongs(args.songs, args.recursive), args.folder, args.jobs,
                                 args.options));
    }
    const auto& song = args.songs.front();
    if (IsStdin(song) && args.output.empty())
        throw HostError(ExitCode::Usage,
                        "a song read from stdin needs an output: add -o OUT.wav (or -o - for stdout).");
    const auto output = args.output.empty() ? DefaultOutputName(song, args.options.format) : args.output;
    if (output == "-" && platform::IsTerminal(1))
        throw HostError(ExitCode::Usage,
                        "-o - writes audio to stdout, which is a terminal here; pipe it into "
                        "a program (| sox -t wav - -d) or name a file.");
    CheckRateFits(ChooseContainer(args.options.format, output).container, args.options.sampleRate);
    RenderResult result;
    try {
        result = RenderSong(session, song, output, args.options);
    } catch (const HostError& e) {
        // A reader that left on purpose (head, a player closed) needs no word under -q.
        if (e.Code() == ExitCode::OutputClosed && quiet) return ToInt(e.Code());
        // The renderer's own reason, when it gave one, names what failed.
        const PlayedWith played = report.Read();
        if (e.Code() == ExitCode::RendererFailed) CheckSoundFontsLoaded(args.sound, played);
        if (e.Code() == ExitCode::RendererFailed && !played.failures.empty())
            throw HostError(ExitCode::RendererFailed, song.string() + ": " + played.failures.front() + ".");
        throw;
    }
    const PlayedWith played = report.Read();
    // Warnings say that the song is not all there: even -q shows them.
    for (const std::string& warning : result.warnings)
        std::fprintf(stderr, "velmidi: warning: %s\n", warning.c_str());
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
    render
        ->add_option("--rate", args.options.sampleRate,
                     "sample rate of the output, resampled after the plug-in when its renderers do not "
                     "play it (default: the renderer's, 48000 for Opus)")
        ->check(WholeNumberCheck(8000, 384000, "Hz"))
        ->type_name("HZ");
    render->add_option("--set", args.overrides, "a setting for this run only, not saved (repeat for more)")
        ->type_name("KEY=VALUE")
        ->allow_extra_args(false);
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
                return IsFormatWord(word)
                           ? std::string()
                           : "--format takes one of " + std::string(FormatWords()) + ", not \"" + word + "\"";
            },
            ""))
        ->type_name("FORMAT");
    AddLoopOptions(render, args.loops);
    render
        ->add_option("--quality", args.quality,
                     "Vorbis, Opus and MP3: VBR quality 0 to 10, higher sounds better (default " +
                         std::to_string(kLossyQualityDefault) + "); FLAC: compression level 0 to 8, " +
                         "higher packs smaller (default " + std::to_string(kFlacLevelDefault) + ")")
        ->check(WholeNumberCheck(0, kLossyQualityBest, "steps"))
        ->type_name("Q");
    AddSoundOptions(render, args.sound);
    render->add_flag("--allow-missing-ports", args.options.allowMissingPorts,
                     "write a split song even when some ports' renderers failed (a warning names them)");
    render
        ->add_option("--stall-timeout", args.options.stallTimeoutSeconds,
                     "stop the renderers when the render makes no progress this long (default 30; 0: wait)")
        ->check(NonNegativeCheck())
        ->type_name("SECONDS");
    render
        ->add_option("--max-overrun", args.options.maxOverrunSeconds,
                     "stop a renderer playing this far past the song's end (default 60)")
        ->check(NonNegativeCheck())
        ->type_name("SECONDS");
    AddPluginOption(render, plugin);
    render->callback([&] { run = [&] { return RunRender(args, plugin); }; });
}

void DefineConfig(CLI::App& app, std::filesystem::path& plugin, std::string& key, std::string& value,
                  std::function<int()>& run)
{
    CLI::App* config = app.add_subcommand("config", "Show or change the settings the plug-in reads");
    config->footer(
        "The settings live in $XDG_CONFIG_HOME/velmidi/settings.ini (or ~/.config/velmidi/),\n"
        "section [General]. 'velmidi info' explains every setting and its values.\n\n"
        "Examples:\n"
        "  velmidi config list\n"
        "  velmidi config set SkipSilence 1\n"
        "  velmidi config set MultiportMode=0\n"
        "  velmidi config set TimidiCPPath /opt/timidi/TimidiS4.exe");
    config->require_subcommand(1);
    AddPluginOption(config, plugin);
    auto session = [&plugin] { return Session({plugin, {}}); };
    config->add_subcommand("list", "Every setting with the value in force and where it comes from")
        ->callback([&run, session] {
            run = [session] {
                auto s = session();
                ConfigList(s);
                return 0;
            };
        });
    CLI::App* get = config->add_subcommand("get", "Print the value in force for KEY");
    get->add_option("key", key, "setting key, e.g. MultiportMode")->required()->type_name("KEY");
    get->callback([&, session] {
        run = [&, session] {
            auto s = session();
            ConfigGet(s, key);
            return 0;
        };
    });
    CLI::App* set =
        config->add_subcommand("set", "Store VALUE for KEY, after checking it against the plug-in");
    set->add_option("key", key, "setting key, e.g. SkipSilence (any case), or KEY=VALUE")
        ->required()
        ->type_name("KEY");
    set->add_option("value", value, "new value, e.g. 1")->type_name("VALUE");
    set->callback([&, session, set] {
        run = [&, session, set] {
            // KEY VALUE and KEY=VALUE both work, as with git config and sysctl.
            const auto equals = key.find('=');
            if (equals != std::string::npos && equals > 0 && value.empty()) {
                value = key.substr(equals + 1);
                key.resize(equals);
            } else if (equals != std::string::npos || (value.empty() && set->count("value") == 0)) {
                throw HostError(ExitCode::Usage,
                                "config set takes KEY VALUE or KEY=VALUE, e.g. 'velmidi config "
                                "set SkipSilence 1'.");
            }
            auto s = session();
            ConfigSet(s, key, value);
            return 0;
        };
    });
    config->add_subcommand("reset", "Remove the settings file: every setting back to its default")
        ->callback([&run] {
            run = [] {
                ConfigReset();
                return 0;
            };
        });
}

void DefineOthers(CLI::App& app, std::filesystem::path& plugin, std::string& key,
                  std::vector<std::filesystem::path>& songs, bool& json, std::function<int()>& run)
{
    CLI::App* info = app.add_subcommand("info", "Describe the plug-in and every setting it offers");
    info->footer(
        "Shows the module description and the settings table as a media player would, with\n"
        "the value of every setting in force. Change them with 'velmidi config set'.");
    AddPluginOption(info, plugin);
    info->callback([&] {
        run = [&] {
            Session s({plugin, {}});
            PrintInfo(s);
            return 0;
        };
    });

    CLI::App* apply = app.add_subcommand("apply", "Run one of the plug-in's setting actions");
    apply->footer(
        "The actions work on the folder of TimidiCPPath: ExecTimidiS4 and ExecTimidi95 start\n"
        "that program there (or bring a running one to the front), OpenTimidi95Folder opens\n"
        "the folder in the file manager.\n\n"
        "Example:\n  velmidi apply OpenTimidi95Folder");
    apply->add_option("action", key, "ExecTimidiS4, ExecTimidi95 or OpenTimidi95Folder (any case)")
        ->required()
        ->type_name("ACTION");
    AddPluginOption(apply, plugin);
    apply->callback([&] {
        run = [&] {
            Session s({plugin, {}});
            ApplyAction(s, key);
            return 0;
        };
    });

    CLI::App* inspect =
        app.add_subcommand("inspect", "Show what songs hold and the path the plug-in will take with each");
    inspect->add_option("songs", songs, "MIDI files (.mid, .kar)")->required()->type_name("SONG.mid");
    inspect->add_flag("--json", json,
                      "print one JSON object a song instead of text, each on a line of its own");
    inspect->footer(
        "Reads each song as the plug-in does: the ports it uses with their event counts and first\n"
        "notes, whether a reset comes before the first note, whose SysEx it carries, its length\n"
        "and loop, and the multi-port mode and path that Open takes with the settings in force.\n"
        "Then what the song holds: its title, copyright and text, its tracks' names, its tempo\n"
        "changes and time signatures, its note count, the programs each port's channels change to\n"
        "(channels 1 to 16, programs 0 to 127 as the file holds them), and its words: its lyric\n"
        "events, or, when it has none, the text of a karaoke file's (.kar) track named Words,\n"
        "line by line with the time each line starts, and the karaoke \"@\" headers.\n\n"
        "Several songs are shown one after the other, as soxi shows them. With --json each song\n"
        "is one object on its own line (JSON Lines: 'jq -s' makes an array of them); a song that\n"
        "cannot be read among several is an object of its own with \"file\", \"error\" and\n"
        "\"exitCode\", and its error is also told on stderr. A song with nothing to play is\n"
        "shown, with \"nothingToPlay\": true, and counts as failed.\n\n"
        "Exit status: that of the one song; with several, 0 when all were shown and 10 when\n"
        "some failed (see 'velmidi --help').\n\n"
        "Examples:\n  velmidi inspect song.mid\n  velmidi inspect *.mid *.kar\n"
        "  velmidi inspect song.kar --json | jq -r '.lyrics.lines[].text'");
    AddPluginOption(inspect, plugin);
    inspect->callback([&] {
        run = [&] {
            Session s({plugin, {}});
            return PrintInspections(s, songs, json);
        };
    });
}

int RunGuarded(const std::function<int()>& command);

// A first word that names a song rather than a command: velmidi song.mid.
bool LooksLikeSong(const std::string& word)
{
    std::string extension = std::filesystem::path(word).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::error_code error;
    return extension == ".mid" || extension == ".midi" || extension == ".kar" || extension == ".rmi" ||
           std::filesystem::is_regular_file(word, error);
}

int Main(int argc, char** argv)
{
    CLI::App app{
        "velmidi: plays MIDI files through the velmidi.mox plug-in into audio files,\n"
        "the way a media player would, and manages the plug-in's settings.",
        "velmidi"};
    app.require_subcommand(1);
    RenderArgs renderArgs;
    PlayArgs playArgs;
    std::filesystem::path plugin;
    std::vector<std::filesystem::path> inspected;
    std::string key, value;
    bool json = false;
    std::function<int()> run;
    DefineRender(app, renderArgs, plugin, run);
    DefinePlay(app, playArgs, run);
    DefineConfig(app, plugin, key, value, run);
    DefineOthers(app, plugin, key, inspected, json, run);
    // Set last: subcommands made after it would inherit it.
    app.footer(std::string("Run 'velmidi COMMAND --help' for the options of a command.\n\n") +
               ExitCodeHelp());
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return std::string("velmidi: ") + e.what() +
               "\nRun 'velmidi --help' or 'velmidi COMMAND --help' for how to use it.\n";
    });
    // Answered before parsing (it needs no command); listed here for --help.
    app.add_flag_function(
        "--version", [](std::int64_t) {},
        "print the versions of velmidi, the plug-in, the renderer and FluidSynth");
    if (argc == 2 && std::string(argv[1]) == "--version")
        return RunGuarded([] {
            Session s({{}, {}});
            PrintVersions(s);
            return 0;
        });
    if (argc > 1 && argv[1][0] != '-' &&
        app.get_subcommands([&](CLI::App* c) { return c->get_name() == argv[1]; }).empty()) {
        if (LooksLikeSong(argv[1]))
            std::fprintf(stderr,
                         "velmidi: to play %s, say 'velmidi play %s'; to render it, 'velmidi render %s' (see "
                         "'velmidi --help').\n",
                         argv[1], argv[1], argv[1]);
        else
            std::fprintf(stderr,
                         "velmidi: there is no command \"%s\"; the commands are render, play, info, config, "
                         "apply and inspect (see 'velmidi --help').\n",
                         argv[1]);
        return ToInt(ExitCode::Usage);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : ToInt(ExitCode::Usage);
    }
    CatchInterrupts();
    return RunGuarded([&run] { return run ? run() : ToInt(ExitCode::Usage); });
}

// Runs a command, turning what it throws into its message and exit status.
int RunGuarded(const std::function<int()>& command)
{
    try {
        return command();
    } catch (const HostError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "velmidi: %s\n", e.what());
        return ToInt(e.Code());
    } catch (const std::system_error& e) {
        std::fflush(stdout);
        // A thread that cannot be made: the user's limit on processes, which threads count against.
        if (e.code() == std::errc::resource_unavailable_try_again) {
            std::fprintf(stderr,
                         "velmidi: cannot start a thread (%s): this user has reached its limit on processes "
                         "and threads (ulimit -u); nothing was written.\n",
                         e.code().message().c_str());
            return ToInt(ExitCode::RendererFailed);
        }
        std::fprintf(stderr, "velmidi: unexpected failure: %s\n", e.what());
        return ToInt(ExitCode::Unexpected);
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "velmidi: unexpected failure: %s\n", e.what());
        return ToInt(ExitCode::Unexpected);
    }
}

}  // namespace
}  // namespace velmidi::host

int main(int argc, char** argv)
{
    return velmidi::host::Main(argc, argv);
}
