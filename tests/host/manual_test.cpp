// The manual page and the bash completion, as cmake --install puts them in
// place: man renders the page, and completion offers commands, options,
// setting names and values.
#include <gtest/gtest.h>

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
    for (const char* part : {"NAME", "velmidi - render MIDI files", "velmidi render", "--soundfont",
                             "config set", "OpenTimidi95Folder", "Exit status"})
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

}  // namespace
}  // namespace velmidi::testing
