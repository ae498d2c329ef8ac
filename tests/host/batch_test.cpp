// velmidi render with several songs: one failing song does not stop the others.
#include <gtest/gtest.h>

#include "host_runner.h"

namespace velmidi::testing {
namespace {

TEST(HostBatch, BadSongAmongGoodOnesFailsAloneAndTheStatusSaysSo)
{
    HostSandbox box;
    box.WriteSong("first.mid", OneNoteSong());
    box.WriteSong("broken.mid", Bytes{'n', 'o', 't', ' ', 'M', 'I', 'D', 'I'});
    box.WriteSong("second.mid", TwoPortSong());
    const RunResult run = box.Run("render first.mid broken.mid second.mid missing.mid -d out --jobs 2");
    EXPECT_EQ(run.exitCode, 10) << run.err;
    EXPECT_TRUE(ReadWav(box.Path("out/first.wav")).ok);
    EXPECT_TRUE(ReadWav(box.Path("out/second.wav")).ok);
    EXPECT_FALSE(std::filesystem::exists(box.Path("out/broken.wav")));
    EXPECT_FALSE(std::filesystem::exists(box.Path("out/missing.wav")));
    EXPECT_TRUE(box.Leftovers(box.Path("out")).empty());
    EXPECT_NE(run.err.find("failed  broken.mid: broken.mid is not a Standard MIDI File"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("failed  missing.mid: missing.mid: no such file"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("ok      first.mid -> out/first.wav: direct"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("4 songs: 2 written, 2 failed"), std::string::npos) << run.out;
}

TEST(HostBatch, AllGoodSongsEndWithSuccess)
{
    HostSandbox box;
    box.WriteSong("a.mid", OneNoteSong());
    box.WriteSong("b.mid", OneNoteSong());
    const RunResult run = box.Run("render a.mid b.mid -d new/folder");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(ReadWav(box.Path("new/folder/a.wav")).ok);
    EXPECT_TRUE(ReadWav(box.Path("new/folder/b.wav")).ok);
    EXPECT_NE(run.out.find("2 songs: 2 written, 0 failed"), std::string::npos) << run.out;
}

TEST(HostBatch, SongsOfTheSameNameAreNotWrittenOverEachOther)
{
    HostSandbox box;
    std::filesystem::create_directories(box.Path("x"));
    std::filesystem::create_directories(box.Path("y"));
    box.WriteSong("x/song.mid", OneNoteSong());
    box.WriteSong("y/song.mid", OneNoteSong());
    const RunResult run = box.Run("render x/song.mid y/song.mid -d out");
    EXPECT_EQ(run.exitCode, 10);
    EXPECT_NE(run.err.find("another song of the same name"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(box.Path("out/song.wav")));
}

}  // namespace
}  // namespace velmidi::testing
