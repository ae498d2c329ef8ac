// velmidi render while it waits on its input or its output: SIGINT and
// SIGTERM end the run at once however it is blocked, and a reader of -o -
// that goes away ends it with velmidi's own status; nothing is left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "host_runner.h"

namespace velmidi::testing {
namespace {

// No private file of the run in the sandbox's temporary folder, no temporary
// output, no output file, and no renderer of the sandbox running.
void ExpectNothingLeft(const HostSandbox& box)
{
    EXPECT_FALSE(std::filesystem::exists(box.Path("out.wav")));
    EXPECT_TRUE(box.Leftovers(box.Dir()).empty());
    std::error_code ignored;
    if (std::filesystem::is_directory(box.Path("tmp"), ignored)) {
        for (const auto& entry : std::filesystem::directory_iterator(box.Path("tmp")))
            ADD_FAILURE() << "left in the temporary folder: " << entry.path().filename();
    }
    const std::string pattern = "[.]exe .*" + box.Dir().string();
    EXPECT_EQ(
        box.RunProgram("/bin/sh", "-c " + Quote("! pgrep -f " + Quote(pattern) + " >/dev/null")).exitCode, 0)
        << "a renderer is still running";
}

TEST(HostBlockedIo, SignalsEndEveryWaitOnInputOrOutputAtOnce)
{
    struct Case {
        const char* name;
        const char* setup;    // bash, run first in the sandbox; a process it starts is $helper
        const char* velmidi;  // velmidi's command line
    };
    const Case cases[] = {
        {"an input FIFO with no writer", "rm -f in.mid; mkfifo in.mid", "render in.mid -o out.wav"},
        {"an output FIFO with no reader", "rm -f out.fifo; mkfifo out.fifo", "render song.mid -o out.fifo"},
        {"a stdin that never ends", "rm -f feed; mkfifo feed; sleep 20 >feed & helper=$!",
         "render - -o out.wav <feed"},
        {"-o - into a reader that does not read", "rm -f drain; mkfifo drain; sleep 20 <drain & helper=$!",
         "render song.mid -o - >drain"},
    };
    struct Signal {
        const char* name;
        int status;
    };
    const Signal signals[] = {{"INT", 130}, {"TERM", 143}};
    HostSandbox box;
    box.WriteSong("song.mid", NotesFor(30));
    for (const Case& c : cases) {
        for (const Signal& s : signals) {
            SCOPED_TRACE(std::string(c.name) + ", SIG" + s.name);
            const SignalOutcome outcome = SignalledRun(box, c.setup, c.velmidi, s.name);
            EXPECT_EQ(outcome.status, s.status);
            EXPECT_GE(outcome.ms, 0);
            EXPECT_LT(outcome.ms, 2000);
            ExpectNothingLeft(box);
        }
    }
}

TEST(HostBlockedIo, AReaderOfStdoutThatGoesAwayEndsTheRunWithItsOwnStatus)
{
    struct Case {
        const char* name;
        const char* flags;
        bool saysWhy;
    };
    const Case cases[] = {{"plain", "", true}, {"quiet", " -q", false}};
    HostSandbox box;
    box.WriteSong("song.mid", NotesFor(30));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = box.RunProgram(
            "/bin/bash", "-c " + Quote(Quote(VELMIDI_HOST_PROGRAM) + " render song.mid -o -" + c.flags +
                                       " 2>err.txt | head -c 100000 >/dev/null; echo ${PIPESTATUS[0]}"));
        EXPECT_EQ(run.out, "12\n");
        std::ifstream in(box.Path("err.txt"));
        const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (c.saysWhy) {
            EXPECT_NE(err.find("velmidi: the reader of stdout went away"), std::string::npos) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        } else {
            EXPECT_EQ(err, "");
        }
        std::filesystem::remove(box.Path("err.txt"));
        ExpectNothingLeft(box);
    }
}

}  // namespace
}  // namespace velmidi::testing
