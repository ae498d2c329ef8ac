// What the merge drops is said: inspect lists each cut with where it lies
// and what it costs, render warns of each and still writes the song.
#include <gtest/gtest.h>

#include "cut_songs.h"
#include "host_runner.h"

namespace velmidi::testing {
namespace {

// The same words must reach the user twice, so each case holds the text once and looks for it
// behind the prefix of inspect's listing and that of render's warning. A cut is no error: both
// commands still exit with 0, and render still leaves a readable WAV.
TEST(HostSongCuts, InspectAndRenderNameEachCut)
{
    struct Case {
        const char* name;
        Bytes song;
        const char* cut;
    };
    const Case cases[] = {
        {"a 70 s gap", GapSong(),
         "the song is cut after 60 s without a note sounding: track 0 at byte 34 (0x22), song time 1:10.5; 1 "
         "note and 2 events in all are not played"},
        {"a stray F8", StrayByteSong(),
         "a damaged track is cut at a stray byte F8: track 0 at byte 32 (0x20), song time 0:00.5; its last "
         "15 "
         "bytes are not read, and whatever notes they hold are not played"},
    };
    HostSandbox box;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites cut.mid, and the name matters: render's warning starts with it.
        box.WriteSong("cut.mid", c.song);
        const RunResult inspect = box.Run("inspect cut.mid");
        EXPECT_EQ(inspect.exitCode, 0) << inspect.err;
        EXPECT_NE(inspect.out.find(std::string("  cut: ") + c.cut), std::string::npos) << inspect.out;
        const RunResult render = box.Run("render cut.mid -o out.wav");
        EXPECT_EQ(render.exitCode, 0) << render.err;
        EXPECT_NE(render.err.find(std::string("warning: cut.mid: ") + c.cut), std::string::npos)
            << render.err;
        EXPECT_TRUE(ReadWav(box.Path("out.wav")).ok);
    }
    // The counter-case: a song that loses nothing gets an explicit "none", so a listing that went
    // missing could not pass for a whole song.
    box.WriteSong("whole.mid", OneNoteSong());
    const RunResult whole = box.Run("inspect whole.mid");
    EXPECT_NE(whole.out.find("  cuts: none"), std::string::npos) << whole.out;
}

}  // namespace
}  // namespace velmidi::testing
