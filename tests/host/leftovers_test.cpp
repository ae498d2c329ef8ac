// A run killed with SIGKILL cannot clean up: its hidden temporary file stays.
// The next run writing the same target knows it for a dead writer's by the
// process id in its name and removes it, and touches nothing else.
#include <gtest/gtest.h>

#include <algorithm>

#include "host_runner.h"

namespace velmidi::testing {
namespace {

// A note every half second for ten minutes, on one port with a reset.
Bytes LongSong()
{
    Bytes track = Concat({Delta(0), SysEx(GmSystemOnMessage())});
    for (int k = 0; k < 1200; ++k)
        track = Concat({track, Delta(0), NoteOn(0, 60, 100), Delta(480), NoteOff(0, 60)});
    return SmfBuilder(0, 480).Track(Concat({track, Delta(0), EndOfTrack()})).Build();
}

TEST(HostLeftovers, ADeadWritersTemporaryFileIsRemovedByTheNextRunAndNothingElse)
{
    HostSandbox box;
    box.WriteSong("long.mid", LongSong());
    box.WriteSong("song.mid", OneNoteSong());
    const std::string kill = Quote(VELMIDI_HOST_PROGRAM) +
                             " render long.mid -o out.wav 2>/dev/null & pid=$!; sleep 1.5; kill -KILL $pid; "
                             "wait $pid; echo $pid";
    const RunResult killed = box.RunProgram("/bin/bash", "-c " + Quote(kill));
    const std::string pid = killed.out.substr(0, killed.out.find('\n'));
    const std::vector<std::string> left = box.Leftovers(box.Dir());
    ASSERT_EQ(left.size(), 1u) << killed.err;
    EXPECT_EQ(left[0].rfind(".out.wav." + pid + ".", 0), 0u) << left[0];

    // Files that are not a dead writer's temporary file of out.wav.
    const std::vector<std::string> others = {
        ".out.wav.12345.tmp",               // not our pattern
        ".other.wav." + pid + ".7.tmp",     // another target
        ".out.wav.1.7.tmp",                 // a live process's (init)
        ".out.wav." + pid + ".7.tmp.keep",  // not ending in .tmp
    };
    for (const std::string& name : others) box.WriteText(box.Path(name), "x");

    const RunResult run = box.Run("render song.mid -o out.wav");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> after = box.Leftovers(box.Dir());
    std::sort(after.begin(), after.end());
    std::vector<std::string> kept = {".out.wav.12345.tmp", ".other.wav." + pid + ".7.tmp",
                                     ".out.wav.1.7.tmp"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(after, kept);
    EXPECT_TRUE(std::filesystem::exists(box.Path(others[3])));
}

}  // namespace
}  // namespace velmidi::testing
