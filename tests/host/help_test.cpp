// velmidi --help and each command's --help: what a new user reads first.
#include <gtest/gtest.h>

#include "host_runner.h"

namespace velmidi::testing {
namespace {

// The tests run velmidi's help and info commands in a sandbox and look for fixed pieces of text in
// stdout. No song is written, since these commands need none. Each piece is searched for on its
// own, so the order of the text is free while its spelling and inner spacing are pinned.
TEST(HostHelp, EveryCommandExplainsItself)
{
    struct Case {
        const char* name;
        const char* args;
        const char* told;
    };
    const Case cases[] = {
        {"top level lists the commands", "--help", "inspect"},
        {"top level lists the exit codes", "--help", "  7    the renderer failed"},
        {"render shows examples", "render --help", "velmidi render *.mid -d wav/"},
        {"render lists its formats", "render --help", "pcm24"},
        {"config names the file", "config --help", "settings.ini"},
        {"config set", "config set --help", "checking it against the plug-in"},
        {"info", "info --help", "--plugin"},
        {"apply names the actions", "apply --help", "OpenTimidi95Folder"},
        {"inspect", "inspect --help", "--json"},
    };
    HostSandbox box;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = box.Run(c.args);
        // Help that was asked for is a success and goes to stdout, whereas a run with no command
        // ends with 2 and writes to stderr.
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.out.find(c.told), std::string::npos) << run.out;
    }
}

TEST(HostHelp, InfoShowsTheModuleAndItsSettingsTable)
{
    HostSandbox box;
    const RunResult run = box.Run("info");
    // Stops the test here on failure, so that one failed run is not reported again for every
    // missing part below.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* part :
         {"Velmidi MIDI Decoder v0.08", "files: .mid", "Settings, section General",
          "MultiportMode: 複数ポート (several ports)  [choice]", "-48000  48000Hz(要求を無視)",
          "ExecTimidi95: Timidi95 を起動 (start Timidi95)  [action]", "value:   0 (default)"})
        EXPECT_NE(run.out.find(part), std::string::npos) << part;
}

}  // namespace
}  // namespace velmidi::testing
