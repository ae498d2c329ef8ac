// velmidi with a module that offers none of velmidi's own interfaces: it
// still renders the song, and says that it cannot describe it; inspect,
// which is nothing but a description, refuses with the reason.
#include <gtest/gtest.h>

#include "host_runner.h"

namespace velmidi::testing {
namespace {

TEST(HostPlainModule, RendersAndSaysItCannotDescribeTheSong)
{
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    const std::string plugin = " --plugin " + Quote(VELMIDI_PLAIN_MODULE);
    const RunResult render = box.Run("render song.mid -o out.wav" + plugin);
    ASSERT_EQ(render.exitCode, 0) << render.err;
    EXPECT_NE(render.out.find("song.mid -> out.wav: direct"), std::string::npos) << render.out;
    EXPECT_NE(render.err.find("cannot describe the song"), std::string::npos) << render.err;
    const Wav wav = ReadWav(box.Path("out.wav"));
    ASSERT_TRUE(wav.ok);
    EXPECT_GT(wav.frames, 44100);  // the note from 0.5 s to 1.5 s is there
    EXPECT_GE(wav.FirstSoundingFrame(), 22050);

    const RunResult inspect = box.Run("inspect song.mid" + plugin);
    EXPECT_EQ(inspect.exitCode, 5) << inspect.out << inspect.err;
    EXPECT_NE(inspect.err.find("cannot describe songs"), std::string::npos) << inspect.err;
}

}  // namespace
}  // namespace velmidi::testing
