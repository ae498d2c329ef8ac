// A song with nothing to play has its own status and says so, for render and
// inspect alike, rather than blaming the renderer.
#include <gtest/gtest.h>

#include "host_runner.h"

namespace velmidi::testing {
namespace {

TEST(HostNothingToPlay, RenderAndInspectSayTheSongHoldsNothing)
{
    struct Case {
        const char* name;
        Bytes song;
    };
    const Case cases[] = {
        {"meta events only",
         SmfBuilder(0, 480).Track({Delta(0), Tempo(500000), Delta(0), EndOfTrack()}).Build()},
        {"a reset and nothing after it",
         SmfBuilder(0, 480).Track({Delta(0), SysEx(GmSystemOnMessage()), Delta(0), EndOfTrack()}).Build()},
    };
    HostSandbox box;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box.WriteSong("empty.mid", c.song);
        for (const char* command : {"render empty.mid -o out.wav", "inspect empty.mid"}) {
            SCOPED_TRACE(command);
            const RunResult run = box.Run(command);
            EXPECT_EQ(run.exitCode, 11) << run.err;
            EXPECT_NE(run.err.find("empty.mid holds no events to play"), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find("renderer"), std::string::npos) << run.err;
        }
        EXPECT_FALSE(std::filesystem::exists(box.Path("out.wav")));
        EXPECT_TRUE(box.Leftovers(box.Dir()).empty());
    }
}

}  // namespace
}  // namespace velmidi::testing
