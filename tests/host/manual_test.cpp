// The manual page and the bash completion, as cmake --install puts them in
// place: man renders the page, and completion offers commands, options,
// setting names and values.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <sstream>
#include <vector>

#include "host_runner.h"

namespace velmidi::testing {
namespace {

namespace fs = std::filesystem;

class HostManual : public ::testing::Test {
protected:
    void SetUp() override
    {
        const RunResult install = box.RunProgram(VELMIDI_CMAKE, "--install " + Quote(VELMIDI_BUILD_DIR) +
                                                                    " --prefix " + Quote(box.Path("prefix")));
        ASSERT_EQ(install.exitCode, 0) << install.err;
    }

    // What completion offers for the words typed so far (the last one being completed).
    std::string Offered(const std::string& words) const
    {
        const fs::path script = box.Path("prefix/share/bash-completion/completions/velmidi");
        const RunResult run = box.RunProgram(
            "bash",
            "-c " + Quote("source " + Quote(script) + "; COMP_WORDS=(" + words +
                          "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _velmidi; echo \"${COMPREPLY[*]}\""));
        return run.out;
    }

    HostSandbox box;
};

TEST_F(HostManual, TheManualPageInstallsAndRenders)
{
    if (!VELMIDI_HAVE_MANUAL) GTEST_SKIP() << "help2man was not found at configure time";
    const fs::path page = box.Path("prefix/share/man/man1/velmidi.1");
    ASSERT_TRUE(fs::is_regular_file(page));
    const RunResult man = box.RunProgram("man", "-l " + Quote(page));
    ASSERT_EQ(man.exitCode, 0) << man.err;
    // The page holds every command's --help text.
    for (const char* part :
         {"NAME", "velmidi - render MIDI files", "velmidi render", "velmidi play", "--audio-sink",
          "--soundfont", "config set", "OpenTimidi95Folder", "Exit status"})
        EXPECT_NE(man.out.find(part), std::string::npos) << part;
}

TEST_F(HostManual, CompletionOffersCommandsOptionsSettingsAndValues)
{
    struct Case {
        const char* words;
        const char* offered;
    };
    const Case cases[] = {
        {"velmidi re", "render\n"},
        {"velmidi con", "config\n"},
        {"velmidi config s", "set\n"},
        {"velmidi config set Sam", "SampleRate\n"},
        {"velmidi config set MultiportMode ''", "-1 0 1\n"},
        {"velmidi render song.mid --format fla", "flac\n"},
        {"velmidi render song.mid --format fl", "float float64 flac\n"},
        {"velmidi render song.mid --sound", "--soundfont\n"},
        {"velmidi render --set Skip", "SkipSilence=\n"},
        {"velmidi render --set SkipSilence = ''", "0 1\n"},
        {"velmidi apply Open", "OpenTimidi95Folder\n"},
        {"velmidi pl", "play\n"},
        {"velmidi play song.mid --shu", "--shuffle\n"},
        {"velmidi play song.mid --engine f", "fluidsynth\n"},
        {"velmidi play --set SkipSilence = ''", "0 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(Offered(c.words), c.offered);
    }
}

// The options a --help text lists: "-v,--verbose", "--set KEY=VALUE ..." and
// the like give -v, --verbose and --set.
std::set<std::string> HelpOptions(const std::string& help)
{
    std::set<std::string> options;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string first;
        if (!(words >> first) || first[0] != '-' || line.find_first_not_of(' ') != 2) continue;
        std::istringstream names(first);
        for (std::string name; std::getline(names, name, ',');) options.insert(name);
    }
    return options;
}

// The commands a --help text lists under "Subcommands:".
std::vector<std::string> HelpCommands(const std::string& help)
{
    std::vector<std::string> commands;
    std::istringstream lines(help.substr(help.find("\nSubcommands:\n") + 1));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line) && line.rfind("  ", 0) == 0) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        commands.push_back(command);
    }
    return commands;
}

std::set<std::string> Words(const std::string& text)
{
    std::istringstream words(text);
    return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
}

// In an interactive bash on a terminal, as a user meets it: bash splits the
// line itself, at the '=' of --set KEY=VALUE too. What every command offers
// after a '-' is what its --help lists, so an option added without its
// completion fails here.
TEST_F(HostManual, ARealBashCompletesEveryOptionOfEveryCommandAndSetValues)
{
    const fs::path script = box.Path("prefix/share/bash-completion/completions/velmidi");
    const fs::path out = box.Path("offered");
    box.WriteText(box.Path("bashrc"),
                  "PS1='$ '\nsource " + Quote(script) +
                      "\n"
                      "_velmidi_probe() { _velmidi; local IFS=' '; printf '%s\\n' \"${COMPREPLY[*]}\" > " +
                      Quote(out.string() + ".tmp") + "; mv " + Quote(out.string() + ".tmp") + " " +
                      Quote(out) + "; COMPREPLY=(); }\ncomplete -F _velmidi_probe velmidi\n: > " +
                      Quote(out.string() + ".ready") + "\n");
    struct Case {
        std::string line;
        std::set<std::string> offered;
    };
    std::vector<Case> cases = {
        {"velmidi render --set MultiportMode=", {"-1", "0", "1"}},
        {"velmidi render --set SampleRate=4", {"44100", "48000"}},
        {"velmidi render song.mid --set SkipSilence=", {"0", "1"}},
        {"velmidi play --set MultiportMode=", {"-1", "0", "1"}},
        {"velmidi config set SampleRate=-", {"-44100", "-48000"}},
        {"velmidi render --set Multi", {"MultiportMode="}},
        {"velmidi render --set Loop", {"LoopCount=", "LoopFadeMs="}},
        {"velmidi render --format fl", {"float", "float64", "flac"}},
    };
    const RunResult top = box.Run("--help");
    ASSERT_EQ(top.exitCode, 0);
    cases.push_back({"velmidi -", HelpOptions(top.out)});
    std::vector<std::string> commands = HelpCommands(top.out);
    ASSERT_GE(commands.size(), 6u) << top.out;
    for (const std::string& command : HelpCommands(box.Run("config --help").out))
        commands.push_back("config " + command);
    ASSERT_GE(commands.size(), 10u);
    for (const std::string& command : commands) {
        const RunResult help = box.Run(command + " --help");
        ASSERT_EQ(help.exitCode, 0) << command;
        // Appended piece by piece: GCC 12 takes a concatenation here for an overlapping copy.
        std::string line = "velmidi ";
        line += command;
        line += " -";
        cases.push_back({line, HelpOptions(help.out)});
    }
    std::string args = Quote(fs::path(VELMIDI_SOURCE_DIR) / "tests/host/pty_complete.py") + " " +
                       Quote(box.Path("bashrc")) + " " + Quote(out);
    for (const Case& c : cases) {
        args += ' ';
        args += Quote(c.line);
    }
    const RunResult run = box.RunProgram("python3", args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream replies(run.out);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string reply;
        ASSERT_TRUE(std::getline(replies, reply)) << run.out;
        EXPECT_EQ(Words(reply), c.offered) << reply;
    }
}

}  // namespace
}  // namespace velmidi::testing
