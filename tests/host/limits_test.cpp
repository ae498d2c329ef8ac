// velmidi render at the limits of the user running it: with too few open
// files or processes, the message names the limit that was reached and never
// blames the renderer, which did nothing wrong.
#include <gtest/gtest.h>

#include <sstream>

#include "host_runner.h"
#include "limited_run.h"

namespace velmidi::testing {
namespace {

// Eight ports: eight renderers, each with its file, objects and pipes.
Bytes EightPortSong()
{
    SmfBuilder smf(1, 480);
    for (std::uint8_t port = 0; port < 8; ++port)
        smf.Track({Delta(0), Port(port), Delta(0), NoteOn(port, 60, 100), Delta(960), NoteOff(port, 60),
                   Delta(0), EndOfTrack()});
    return smf.Build();
}

TEST(HostLimits, AReachedLimitIsNamedAndNoRendererIsBlamed)
{
    struct Case {
        const char* limit;  // ulimit's argument
        const char* named;  // what every line of the failure says
    };
    const Case cases[] = {
        {"-n 16", "reached its limit on open files"},
        {"-n 24", "reached its limit on open files"},
        {"-n 28", "reached its limit on open files"},
        {"-n 32", "reached its limit on open files"},
        {"-n 36", "reached its limit on open files"},
        {"-n 40", "reached its limit on open files"},
        {"-u 1", "reached its limit on processes and threads (ulimit -u)"},
    };
    HostSandbox box;
    if (!CanRunLimited(box))
        GTEST_SKIP() << "running as root without setpriv: no user for whom the limits bind";
    box.WriteSong("eight.mid", EightPortSong());
    OpenSandboxToLimitedUser(box);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        const RunResult run = LimitedRun(box, c.limit, "render eight.mid -o out.wav --set MultiportMode=0");
        EXPECT_EQ(run.exitCode, 7) << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        // Every port line, when there are any, says the same.
        std::istringstream lines(run.err);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("  port ", 0) == 0) {
                EXPECT_NE(line.find(c.named), std::string::npos) << line;
            }
        }
        for (const char* blame : {"offered no request event", "did not answer", "ended before it answered",
                                  "Is the folder missing", "unexpected failure", "choose another"})
            EXPECT_EQ(run.err.find(blame), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(box.Path("out.wav")));
        EXPECT_TRUE(box.Leftovers(box.Dir()).empty());
    }
}

}  // namespace
}  // namespace velmidi::testing
