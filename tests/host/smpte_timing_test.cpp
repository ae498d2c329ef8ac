// A song timed in SMPTE frames is played as if its division counted ticks per
// quarter note: inspect and render say so rather than play it at another
// speed unexplained.
#include <gtest/gtest.h>

#include <string>

#include "host_runner.h"

namespace velmidi::testing {
namespace {

TEST(HostSmpteTiming, InspectAndRenderSayTheTimingIsNotHonoured)
{
    struct Case {
        const char* name;
        std::uint16_t division;
        const char* told;  // null: a plain division, nothing to tell
    };
    const Case cases[] = {
        {"25 frames, 40 ticks a frame", 0xE728,
         "its timing is in SMPTE frames (25 frames a second, 40 ticks a frame) and is not honoured: the "
         "division is read as 59176 ticks per quarter note, so the song plays at the wrong speed"},
        {"30 frames, 80 ticks a frame", 0xE250,
         "its timing is in SMPTE frames (30 frames a second, 80 ticks a frame) and is not honoured"},
        {"ticks per quarter note", 480, nullptr},
    };
    HostSandbox box;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A note at tick 0, held for 1000 ticks: under a second at any of these divisions.
        box.WriteSong("song.mid",
                      SmfBuilder(0, c.division)
                          .Track({Delta(0), SysEx(GmSystemOnMessage()), Delta(0), NoteOn(0, 60, 100),
                                  Delta(1000), NoteOff(0, 60), Delta(0), EndOfTrack()})
                          .Build());
        const RunResult text = box.Run("inspect song.mid");
        ASSERT_EQ(text.exitCode, 0) << text.err;
        const RunResult json = box.Run("inspect song.mid --json");
        ASSERT_EQ(json.exitCode, 0) << json.err;
        const RunResult render = box.Run("render song.mid -o out.wav");
        ASSERT_EQ(render.exitCode, 0) << render.err;
        EXPECT_TRUE(ReadWav(box.Path("out.wav")).ok);
        if (c.told == nullptr) {
            EXPECT_EQ(text.out.find("SMPTE"), std::string::npos) << text.out;
            EXPECT_NE(json.out.find("\"smpteTiming\":false"), std::string::npos) << json.out;
            EXPECT_EQ(render.err.find("SMPTE"), std::string::npos) << render.err;
            continue;
        }
        EXPECT_NE(text.out.find(std::string("\n  ") + c.told), std::string::npos) << text.out;
        EXPECT_NE(json.out.find("\"smpteTiming\":true"), std::string::npos) << json.out;
        EXPECT_NE(render.err.find(std::string("warning: song.mid: ") + c.told), std::string::npos)
            << render.err;
    }
}

}  // namespace
}  // namespace velmidi::testing
