// Ports 8 and up play on port 0's channels: inspect, inspect --json and
// render say which ones, rather than leave a re-voiced part unexplained.
#include <gtest/gtest.h>

#include <string>

#include "host_runner.h"

namespace velmidi::testing {
namespace {

// Ten tracks on ports 0 to 9, one note each.
Bytes TenPortSong()
{
    SmfBuilder smf(1, 480);
    for (std::uint8_t port = 0; port < 10; ++port)
        smf.Track({Delta(0), Port(port), Delta(0), NoteOn(port % 8, 60, 100), Delta(480),
                   NoteOff(port % 8, 60), Delta(0), EndOfTrack()});
    return smf.Build();
}

TEST(HostFoldedPorts, InspectAndRenderNameThePortsPlayedOnPortZero)
{
    constexpr char kTold[] = "ports 8 and 9 are played on port 0's channels";
    HostSandbox box;
    box.WriteSong("ten.mid", TenPortSong());
    const RunResult text = box.Run("inspect ten.mid");
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("ports used: 8\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find(std::string("    ") + kTold + "\n"), std::string::npos) << text.out;

    const RunResult json = box.Run("inspect ten.mid --json");
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find("\"portsPlayedOnPort0\":[8,9]"), std::string::npos) << json.out;

    for (const char* mode : {"0", "1"}) {
        SCOPED_TRACE(std::string("MultiportMode=") + mode);
        const RunResult render =
            box.Run(std::string("render ten.mid -o out.wav --set MultiportMode=") + mode);
        ASSERT_EQ(render.exitCode, 0) << render.err;
        EXPECT_NE(render.err.find(std::string("warning: ten.mid: ") + kTold), std::string::npos)
            << render.err;
    }

    // A song of ports 0-7 has nothing to tell.
    box.WriteSong("two.mid", TwoPortSong());
    const RunResult plain = box.Run("inspect two.mid --json");
    EXPECT_NE(plain.out.find("\"portsPlayedOnPort0\":[]"), std::string::npos) << plain.out;
    const RunResult render = box.Run("render two.mid -o out.wav");
    EXPECT_EQ(render.err.find("port 0's channels"), std::string::npos) << render.err;
}

}  // namespace
}  // namespace velmidi::testing
