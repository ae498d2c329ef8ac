// A song with nothing to play (no note sounds, or it lasts 0 s) has its own
// status and says so, for render and inspect alike, rather than blaming the
// renderer or writing an empty WAV.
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
        {"controllers only",
         SmfBuilder(0, 480)
             .Track({Delta(0), Control(0, 7, 100), Delta(0), Control(0, 10, 64), Delta(0), EndOfTrack()})
             .Build()},
        {"controllers over two seconds",
         SmfBuilder(0, 480)
             .Track({Delta(0), Control(0, 7, 100), Delta(1920), Control(1, 10, 64), Delta(0), EndOfTrack()})
             .Build()},
        {"program changes only",
         SmfBuilder(0, 480)
             .Track({Delta(0), Program(0, 5), Delta(1920), Program(1, 7), Delta(0), EndOfTrack()})
             .Build()},
        {"a reset, a controller and a pitch bend",
         SmfBuilder(0, 480)
             .Track({Delta(0), SysEx(GsResetMessage()), Delta(0), Control(0, 0, 1), Delta(480),
                     PitchBend(0, 0x2000), Delta(0), EndOfTrack()})
             .Build()},
        {"a note of no length at the start: a song 0 s long",
         SmfBuilder(0, 480)
             .Track({Delta(0), NoteOn(0, 60, 100), Delta(0), NoteOff(0, 60), Delta(0), EndOfTrack()})
             .Build()},
    };
    HostSandbox box;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box.WriteSong("empty.mid", c.song);
        std::filesystem::remove(box.Path("out.wav"));  // each row shows its own output, or none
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
