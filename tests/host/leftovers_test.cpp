// A run killed with SIGKILL cannot clean up: its hidden output file, its
// copy of a streamed song and its renderer report stay. A later run knows a
// dead writer's files and removes them, and touches nothing else; the next
// Open does the same with a killed host's named objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "host_runner.h"
#include "platform/platform.h"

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

std::vector<std::string> Names(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(HostLeftovers, AKilledRunsPrivateFilesAreRemovedByTheNextRunButNotALiveOnesOrOthers)
{
    HostSandbox box;
    box.WriteSong("long.mid", LongSong());
    box.WriteSong("song.mid", OneNoteSong());
    const std::filesystem::path tmp = box.Path("tmp");
    // Killed once the song from stdin is copied and the report is made.
    const RunResult killed = box.RunScript(
        "$V render - -o out.wav <long.mid 2>/dev/null & pid=$!; "
        "for i in $(seq 200); do "
        "  ls tmp/velmidi-song-*.mid tmp/velmidi-report-*.txt >/dev/null 2>&1 && break; sleep 0.05; "
        "done; kill -KILL $pid; wait $pid; sleep 0.5");
    std::vector<std::string> left = Names(tmp);
    ASSERT_EQ(left.size(), 2u) << killed.err;
    EXPECT_EQ(left[0].rfind("velmidi-report-", 0), 0u) << left[0];
    EXPECT_EQ(left[1].rfind("velmidi-song-", 0), 0u) << left[1];

    // A live run's file (its lock is held while the next run sweeps), and
    // files that only look like ours.
    const std::vector<std::string> kept = {"velmidi-report-12x.txt", "velmidi-song-1.mid.keep",
                                           "velmidi-song-2.mid", "velmidi-songs-3.mid"};
    for (const std::string& name : kept) box.WriteText(tmp / name, "x");
    const RunResult run =
        box.RunScript("exec 9<tmp/velmidi-song-2.mid; flock -x 9; $V render song.mid -o out.wav");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Names(tmp), kept);
}

// The names in folder whose link is process pid's.
std::vector<std::string> NamesOf(const std::filesystem::path& folder, long pid)
{
    char hex[32];
    std::snprintf(hex, sizeof hex, "velmidi_%08lx", pid);
    std::vector<std::string> found;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        if (entry.path().filename().string().find(hex) != std::string::npos)
            found.push_back(entry.path().filename().string());
    return found;
}

TEST(HostLeftovers, AKilledHostsNamedObjectsAreRemovedByTheNextOpenButNotALiveOnes)
{
    HostSandbox box;
    box.WriteSong("two.mid", TwoPortSong());
    box.WriteSong("song.mid", OneNoteSong());
    // Renderers that never answer: the host is killed while it waits, its answer events still named.
    box.WriteText(box.Path("TimidiS4.exe"), "#!/bin/sh\nwhile :; do sleep 0.2; done\n");
    std::filesystem::permissions(box.Path("TimidiS4.exe"), std::filesystem::perms::owner_all);
    // Named objects of this test's own, so that no other test's Open sweeps the dead host's first.
    std::filesystem::create_directory(box.Path("run"));
    std::filesystem::permissions(box.Path("run"), std::filesystem::perms::owner_all);
    const std::filesystem::path folder = box.Path("run") / "velmidi";
    const std::string host = "XDG_RUNTIME_DIR=" + Quote(box.Path("run")) + " " + Quote(VELMIDI_HOST_PROGRAM);
    const std::string kill =
        host + " render two.mid -o out.wav --set MultiportMode=0 --set TimidiCPPath=" +
        Quote(box.Path("TimidiS4.exe")) +
        " 2>/dev/null & pid=$!; sleep 1; kill -KILL $pid; wait $pid; echo $pid; pkill -f " +
        Quote("[.]exe .*" + box.Dir().string());
    const long pid = std::stol(box.RunProgram("/bin/bash", "-c " + Quote(kill)).out);
    ASSERT_FALSE(NamesOf(folder, pid).empty()) << "the killed host left no named object in " << folder;
    // A folder a renderer made at one of the dead host's names, and a name of
    // a process that lives (this test), which must stay.
    char name[96];
    std::snprintf(name, sizeof name, "TimidiCP_Memoryvelmidi_%08lx%024x", pid, 7);
    std::filesystem::create_directory(folder / name);
    std::snprintf(name, sizeof name, "TimidiCP_Openvelmidi_%08x%024x",
                  static_cast<unsigned>(platform::CurrentProcessId()), 7);
    const std::filesystem::path live = folder / name;
    std::ofstream(live).put('x');
    // Names that are not quite ours, though they carry the dead host's id.
    std::vector<std::string> others;
    for (const char* pattern : {"TimidiCP_Openvelmidi_%08lx%024xx", "TimidiCP_Waitvelmidi_%08lx%024x"}) {
        std::snprintf(name, sizeof name, pattern, pid, 7);
        std::ofstream(folder / name).put('x');
        others.push_back(name);
    }
    std::sort(others.begin(), others.end());

    const RunResult next = box.RunProgram("/bin/sh", "-c " + Quote(host + " render song.mid -o out.wav"));
    EXPECT_EQ(next.exitCode, 0) << next.err;
    std::vector<std::string> left = NamesOf(folder, pid);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, others);
    EXPECT_TRUE(std::filesystem::exists(live));
    std::filesystem::remove(live);
    for (const std::string& other : others) std::filesystem::remove(folder / other);
}

}  // namespace
}  // namespace velmidi::testing
