// velmidi render with the song on a stream: stdin as "-", /dev/stdin, a
// FIFO. The renderer reopens the song by name, so the host plays a private
// copy and removes it afterwards.
#include <gtest/gtest.h>

#include "host_runner.h"

namespace velmidi::testing {
namespace {

namespace fs = std::filesystem;

TEST(HostInput, ASongOnAStreamPlaysAsTheFileDoes)
{
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    fs::create_directories(box.Path("tmp"));
    ASSERT_EQ(box.Run("render song.mid -o file.wav").exitCode, 0);
    const Wav reference = ReadWav(box.Path("file.wav"));
    ASSERT_TRUE(reference.ok);
    struct Case {
        const char* name;
        const char* script;
    };
    const Case cases[] = {
        {"dash", "$V render - -o out.wav < song.mid"},
        {"dev stdin", "cat song.mid | $V render /dev/stdin -o out.wav"},
        {"fifo",
         "mkfifo in.mid || exit 99; cat song.mid > in.mid & $V render in.mid -o out.wav; s=$?; wait; exit "
         "$s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(box.Path("out.wav"));
        fs::remove(box.Path("in.mid"));
        const RunResult run = box.RunScript(std::string("export TMPDIR=\"$PWD/tmp\"; ") + c.script);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Wav wav = ReadWav(box.Path("out.wav"));
        ASSERT_TRUE(wav.ok);
        EXPECT_EQ(wav.frames, reference.frames);
        EXPECT_TRUE(wav.samples == reference.samples);
        EXPECT_TRUE(fs::is_empty(box.Path("tmp"))) << "the private copy is left behind";
    }
}

TEST(HostInput, StdinNeedsAnOutputName)
{
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    const RunResult run = box.RunScript("$V render - < song.mid");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("needs an output"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace velmidi::testing
