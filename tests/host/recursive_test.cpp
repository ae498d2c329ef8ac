// velmidi render -r: the songs of a folder and its subfolders, rendered
// into the same tree under -d, each file read back by soxi.
#include <gtest/gtest.h>

#include <cstdlib>

#include "host_runner.h"

namespace velmidi::testing {
namespace {

namespace fs = std::filesystem;

// The tree mixes what should be found with what should be passed over, and the output is checked
// for both.
TEST(HostRecursive, AFoldersSongsAreRenderedIntoTheSameTree)
{
    if (std::system("command -v soxi >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    HostSandbox box;
    fs::create_directories(box.Path("songs/sub/deeper"));
    // A folder without songs must not appear in the output, which shows that folders are made only
    // where a song needs one.
    fs::create_directories(box.Path("songs/empty"));
    box.WriteSong("songs/a.mid", OneNoteSong());
    // The upper-case extension here and the .kar below have to be recognised as songs too; both
    // become .wav.
    box.WriteSong("songs/sub/b.MID", OneNoteSong());
    box.WriteSong("songs/sub/deeper/c.kar", OneNoteSong());
    box.WriteSong("songs/sub/a.mid", OneNoteSong());  // the same name as songs/a.mid, in its own folder
    box.WriteText(box.Path("songs/notes.txt"), "not a song\n");
    box.WriteSong("loose.mid", OneNoteSong());
    // The name of the folder given is not repeated under out: songs/sub/b.MID becomes
    // out/sub/b.wav. A song named directly lands at the top, as out/loose.wav.
    const RunResult run = box.Run("render -r songs loose.mid -d out");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Four songs from the tree and the loose one. The text file is neither written nor counted as
    // a failure.
    EXPECT_NE(run.out.find("5 songs: 5 written, 0 failed"), std::string::npos) << run.out;
    for (const char* written :
         {"out/a.wav", "out/sub/b.wav", "out/sub/a.wav", "out/sub/deeper/c.wav", "out/loose.wav"}) {
        SCOPED_TRACE(written);
        const RunResult soxi = box.RunScript(std::string("soxi -r ") + written);
        EXPECT_EQ(soxi.exitCode, 0) << soxi.err;
        // The whole output is compared, so each file has to be readable and at the default rate.
        EXPECT_EQ(soxi.out, "44100\n");
    }
    EXPECT_FALSE(fs::exists(box.Path("out/notes.wav")));
    EXPECT_FALSE(fs::exists(box.Path("out/empty")));
    EXPECT_TRUE(box.Leftovers(box.Path("out/sub")).empty());
}

// Each of these is an error of usage: exit code 2, a message naming the cause, and nothing
// rendered.
TEST(HostRecursive, FoldersWithoutRecursiveOrWithoutSongsAreRefused)
{
    struct Case {
        const char* name;
        const char* args;
        const char* said;
    };
    const Case cases[] = {
        {"a folder without -r", "render songs -d out", "songs is a folder; add -r"},
        {"-r without -d", "render -r songs", "add -d OUTDIR"},
        {"a folder without songs", "render -r nothing -d out", "nothing holds no MIDI file"},
    };
    HostSandbox box;
    fs::create_directories(box.Path("songs"));
    // The subfolder makes the search go down a level before it can say that there is nothing.
    fs::create_directories(box.Path("nothing/below"));
    box.WriteSong("songs/a.mid", OneNoteSong());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = box.Run(c.args);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(box.Path("out/a.wav")));
    }
}

}  // namespace
}  // namespace velmidi::testing
