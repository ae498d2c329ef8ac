// velmidi render with several songs: one failing song does not stop the others.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "cut_songs.h"
#include "host_runner.h"

namespace velmidi::testing {
namespace {

// One song fails for its content and one because no such file was written, while the two good ones
// must still come out. Status 10 tells that the batch ran but had failures.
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
    // The failed songs must leave no temporary output either, which the checks of the final names
    // would miss.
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
    // Neither new nor new/folder exists yet, so the run has to create both levels.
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
    // Outputs are named after the file name without its folder, so both of these map to
    // out/song.wav.
    box.WriteSong("x/song.mid", OneNoteSong());
    box.WriteSong("y/song.mid", OneNoteSong());
    box.WriteSong("other.mid", OneNoteSong());
    // Refused before anything starts: not even the song without a twin is written.
    const RunResult run = box.Run("render other.mid x/song.mid y/song.mid -d out");
    // Status 2 sets this refusal apart from the 10 of a batch that ran and had failures.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("x/song.mid and y/song.mid would both write out/song.wav"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("add -n"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(box.Path("out/other.wav")));
    EXPECT_FALSE(std::filesystem::exists(box.Path("out/song.wav")));

    // With -n the first song to claim a name keeps it: x/song.mid gets song.wav, y/song.mid gets
    // song-2.wav, and other.mid, which clashes with nothing, stays unnumbered.
    const RunResult numbered = box.Run("render other.mid x/song.mid y/song.mid -d out -n");
    ASSERT_EQ(numbered.exitCode, 0) << numbered.err;
    for (const char* file : {"out/other.wav", "out/song.wav", "out/song-2.wav"})
        EXPECT_TRUE(ReadWav(box.Path(file)).ok) << file;
    EXPECT_NE(numbered.out.find("y/song.mid -> out/song-2.wav"), std::string::npos) << numbered.out;
}

TEST(HostBatch, ATerminalShowsOneOverallLineBesideTheSongLines)
{
    // The overall line needs a terminal, which script supplies here; command -v gives a non-zero
    // status where it is not installed.
    if (std::system("command -v script >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no 'script' to give a terminal";
    HostSandbox box;
    box.WriteSong("one.mid", OneNoteSong());
    box.WriteSong("two.mid", OneNoteSong());
    box.WriteSong("bad.mid", Bytes{'n', 'o', 'p', 'e'});
    // One job at a time fixes the order, so the counts below are predictable: after one.mid 1 of 3
    // is done, after bad.mid 2 of 3 with 1 failed. A failed song counts as done.
    const std::string host = Quote(VELMIDI_HOST_PROGRAM) + " render one.mid bad.mid two.mid -d out -j 1";
    // -e makes script return the status of the command it ran, without which the 10 could not be
    // checked; /dev/null takes the typescript. Both of velmidi's output streams go to the
    // terminal, so run.out holds them together.
    const RunResult run = box.RunProgram("script", "-qec " + Quote(host) + " /dev/null");
    EXPECT_EQ(run.exitCode, 10) << run.out;
    // At 0 of 3 no time left is shown, since the estimate needs a finished song.
    for (const char* shown :
         {"[0 of 3 songs done]", "[1 of 3 songs done, about ", "[2 of 3 songs done, 1 failed, about ",
          "ok      one.mid -> out/one.wav", "failed  bad.mid", "3 songs: 2 written, 1 failed"})
        EXPECT_NE(run.out.find(shown), std::string::npos) << shown << "\n" << run.out;
    // The overall line is cleared before the total.
    EXPECT_LT(run.out.rfind("\r\x1b[K"), run.out.find("3 songs: 2 written"));

    const RunResult logged = box.Run("render one.mid two.mid -d out2");  // not a terminal
    ASSERT_EQ(logged.exitCode, 0) << logged.err;
    EXPECT_EQ(logged.err.find("songs done"), std::string::npos) << logged.err;
}

// Songs rendered side by side interleave their lines: each one, the
// renderers' own on stderr and the plug-in's included, names its song.
TEST(HostBatch, EveryLineOfABatchNamesItsSong)
{
    HostSandbox box;
    // Each song has a damaged track (a warning of the plug-in's cut), and
    // each renderer warns of a polyphony it cannot use.
    box.WriteSong("one.mid", StrayByteSong());
    box.WriteSong("two.mid", StrayByteSong());
    // Both renderers inherit the variable, and many is not a number, so each one complains for
    // itself. Two jobs let their lines mix.
    const RunResult run = box.RunScript("VELMIDI_POLYPHONY=many $V render one.mid two.mid -d out -j 2");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* song : {"one.mid", "two.mid"}) {
        SCOPED_TRACE(song);
        const std::string name = song;
        EXPECT_NE(run.err.find(name + ": TimidiS4: VELMIDI_POLYPHONY: polyphony must be"), std::string::npos)
            << run.err;
        EXPECT_NE(run.out.find("warning " + name + ": "), std::string::npos) << run.out;
    }
    std::istringstream lines(run.out + run.err);
    for (std::string line; std::getline(lines, line);) {
        // The total speaks for the whole batch and names no song; rfind with position 0 matches
        // only at the start of the line.
        if (line.empty() || line.rfind("2 songs: 2 written", 0) == 0) continue;
        EXPECT_TRUE(line.find("one.mid") != std::string::npos || line.find("two.mid") != std::string::npos)
            << line;
    }
}

}  // namespace
}  // namespace velmidi::testing
