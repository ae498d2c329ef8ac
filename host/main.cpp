// velmidi: plays MIDI files through the velmidi.mox plug-in into WAV files,
// and shows and changes the plug-in's settings, as a media player would.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "host/commands.h"
#include "host/option_checks.h"
#include "host/play_command.h"
#include "host/render_command.h"
#include "hosting/exit_codes.h"
#include "hosting/interrupt.h"
#include "platform/platform.h"

namespace velmidi::host {
namespace {

// Turns the command line into one function, run, and then calls it. The subcommands defined here
// bind their options to variables that live in Main, and their callbacks merely store the work in
// run while parsing goes on. Main first answers --version and an unknown first word, then parses,
// installs the interrupt handlers and calls run through RunGuarded, which turns exceptions into
// messages and exit codes. Several subcommands share key and plugin, which works because one
// command is run at a time.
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
    // Exactly one of list, get, set and reset must follow; a bare "config" is a usage error.
    config->require_subcommand(1);
    AddPluginOption(config, plugin);
    // Makes a session on demand. The path is captured by reference because it is still empty here
    // and is filled in by parsing; a copy would keep it empty and ignore the plug-in option.
    auto session = [&plugin] { return Session({plugin, {}}); };
    config->add_subcommand("list", "Every setting with the value in force and where it comes from")
        ->callback([&run, session] {
            // The callback runs during parsing, so it just stores the work. The session is opened
            // when Main calls run, after the whole command line has been accepted.
            run = [session] {
                auto s = session();
                ConfigList(s);
                return 0;
            };
        });
    CLI::App* get = config->add_subcommand("get", "Print the value in force for KEY");
    get->add_option("key", key, "setting key, e.g. MultiportMode")->required()->type_name("KEY");
    // key and run refer to variables in Main and may be captured by reference. session is a local
    // of this function, gone before the callback runs, so it has to be copied.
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
    // set is a local pointer and is copied for the same reason as session; the subcommand it
    // points to belongs to the app.
    set->callback([&, session, set] {
        run = [&, session, set] {
            // KEY VALUE and KEY=VALUE both work, as with git config and sysctl.
            const auto equals = key.find('=');
            // Splits at the first equals sign, so the value may hold more of them. "SkipSilence=1"
            // has it at 11, which gives the key "SkipSilence" and the value "1". "KEY=" gives an
            // empty value.
            if (equals != std::string::npos && equals > 0 && value.empty()) {
                value = key.substr(equals + 1);
                // Cut only after the value has been taken out, since both come from the same
                // string.
                key.resize(equals);
            } else if (equals != std::string::npos || (value.empty() && set->count("value") == 0)) {
                // Reached by "=1", which has no key, by "A=B C", which gives two values, and by a
                // key alone. An empty value given as its own argument passes, because count tells
                // it from one left out.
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
            // Unlike the other config commands, this one is handed no session.
            run = [] {
                ConfigReset();
                return 0;
            };
        });
}

// Defines info, apply and inspect in the same manner: options bound to Main's variables, the work
// stored in run. The references passed in must stay valid until run has been called.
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
    // The action's name goes into key, the variable that config get and set use for a setting's
    // key.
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
            // The result becomes the exit status, since some songs may fail while others are
            // shown. The other commands here return 0 and report failure by throwing.
            return PrintInspections(s, songs, json);
        };
    });
}

// Declared ahead because Main calls it and is defined first.
int RunGuarded(const std::function<int()>& command);

// A first word that names a song rather than a command: velmidi song.mid.
bool LooksLikeSong(const std::string& word)
{
    std::string extension = std::filesystem::path(word).extension().string();
    // tolower is undefined for negative values, which char can hold for bytes above 127, hence the
    // cast to unsigned char.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // With an error code passed in, is_regular_file returns false for a path it cannot look up
    // instead of throwing.
    std::error_code error;
    // The extension is enough, so a mistyped SONG.MID that does not exist still gets the hint
    // about play and render. Other names count as songs when they are existing files.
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
    // From here to run are the variables the options write into. They must outlive both the
    // parsing and the call to run at the end.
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
    // Has to come before parsing, which would refuse a command line without a subcommand. It
    // applies when --version is the sole argument.
    if (argc == 2 && std::string(argv[1]) == "--version")
        return RunGuarded([] {
            Session s({{}, {}});
            PrintVersions(s);
            return 0;
        });
    // argc is tested first, as there may be no argv[1] to read. Words with a leading dash are left
    // to the parser; the filter looks through the defined subcommands, and an empty result means
    // that no command has this name.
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
        // exit prints the help or the error and returns the parser's own code. That is 0 for
        // --help; the other codes are all folded into Usage, so scripts see a single status for a
        // bad command line.
        const int code = app.exit(e);
        return code == 0 ? 0 : ToInt(ExitCode::Usage);
    }
    // Installed before the command starts, so that an early Ctrl-C already sets the flag the
    // render loops poll.
    CatchInterrupts();
    // Calling an empty std::function would throw, so a parse that stored no work ends as a usage
    // error instead.
    return RunGuarded([&run] { return run ? run() : ToInt(ExitCode::Usage); });
}

// Runs a command, turning what it throws into its message and exit status.
int RunGuarded(const std::function<int()>& command)
{
    // Handlers are tried in order, so the particular ones must stay above std::exception:
    // system_error derives from it and would otherwise never reach its own branch.
    try {
        return command();
    } catch (const HostError& e) {
        // stdout may be buffered when it goes to a file or pipe. Flushing it first puts the output
        // already made ahead of the error message when both end up in the same place.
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
            // Running out of threads is reported as a renderer failure; other system errors go on
            // to the unexpected status below.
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
