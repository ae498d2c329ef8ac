// Processors shared out: velmidi tells each renderer how many threads to
// synthesise on, so that a song's renderers together use no more processors
// than the process may run on. Counted from /proc while velmidi renders.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>

#include "host/host_runner.h"
#include "support/smf_builder.h"

namespace velmidi::testing {
namespace {

constexpr char kSoundFont[] = "/usr/share/sounds/sf2/default-GM.sf2";

// ports ports, each a track of chords on all sixteen channels for 3 s.
Bytes PortsSong(int ports)
{
    SmfBuilder smf(1, 500);
    smf.Track({Delta(0), Tempo(500000), Delta(0), EndOfTrack()});
    for (int p = 0; p < ports; ++p) {
        Bytes track = Concat({Delta(0), Port(static_cast<std::uint8_t>(p)), Delta(0)});
        for (int step = 0; step < 60; ++step) {
            for (std::uint8_t ch = 0; ch < 16; ++ch) {
                const auto key = static_cast<std::uint8_t>(48 + (step + ch + p) % 24);
                const Bytes on = Concat({NoteOn(ch, key, 90), Delta(0)});
                track.insert(track.end(), on.begin(), on.end());
            }
            track.pop_back();
            const Bytes wait = Delta(50);
            track.insert(track.end(), wait.begin(), wait.end());
            for (std::uint8_t ch = 0; ch < 16; ++ch) {
                const auto key = static_cast<std::uint8_t>(48 + (step + ch + p) % 24);
                const Bytes off = Concat({NoteOff(ch, key), Delta(0)});
                track.insert(track.end(), off.begin(), off.end());
            }
        }
        const Bytes end = EndOfTrack();
        track.insert(track.end(), end.begin(), end.end());
        smf.Track(track);
    }
    return smf.Build();
}

// What a run of velmidi's renderers did, counted from /proc while it ran.
struct ThreadCount {
    int status = -1;
    int renderers = 0;  // renderers seen
    int most = 0;       // the most threads one renderer ran
    int together = 0;   // the most threads all renderers ran at one moment
    std::string said;   // velmidi's stderr, for a failure's message
};

// velmidi with args, pinned to the first four processors this process may
// use, in the background; each of its renderers' threads counted until it
// ends (a renderer is a child running a program named .exe, not velmidi
// forked on its way to start one). A renderer's one synthesis thread is its
// only thread.
ThreadCount CountThreads(const HostSandbox& box, const std::string& args)
{
    const RunResult run = box.RunScript(
        "unset VELMIDI_THREADS\n"
        "cpus=$(python3 -c 'import os; print(\",\".join(map(str, sorted(os.sched_getaffinity(0))[:4])))')\n"
        "[ $(echo \"$cpus\" | tr , \"\\n\" | wc -l) -eq 4 ] || { echo fewer; exit 0; }\n"
        "taskset -c $cpus \"$V\" " +
        args +
        " & v=$!\n"
        "seen=''; most=0; together=0\n"
        "while kill -0 $v 2>/dev/null; do\n"
        "  now=0\n"
        "  for c in $(cat /proc/$v/task/*/children 2>/dev/null); do\n"
        "    cat /proc/$c/cmdline 2>/dev/null | tr '\\0' ' ' | grep -q '[.]exe ' || continue\n"
        "    n=$(ls /proc/$c/task 2>/dev/null | wc -l); [ \"$n\" -gt 0 ] || continue\n"
        "    case \" $seen \" in *\" $c \"*) ;; *) seen=\"$seen $c\" ;; esac\n"
        "    [ \"$n\" -gt \"$most\" ] && most=$n\n"
        "    now=$((now + n))\n"
        "  done\n"
        "  [ \"$now\" -gt \"$together\" ] && together=$now\n"
        "  sleep 0.005\n"
        "done\n"
        "wait $v; echo \"status $? renderers $(echo $seen | wc -w) threads $most together $together\"\n");
    ThreadCount count;
    if (run.out.rfind("fewer", 0) == 0) return count;
    std::istringstream said(run.out.substr(std::min(run.out.rfind("status "), run.out.size())));
    std::string word;
    said >> word >> count.status >> word >> count.renderers >> word >> count.most >> word >> count.together;
    EXPECT_EQ(count.status, 0) << run.out << run.err;
    count.said = run.out + run.err;
    return count;
}

const std::string kFluid = std::string(" --engine fluidsynth --soundfont ") + kSoundFont + " -q";

TEST(RendererThreads, EightPortsOnFourProcessorsRunOneSynthesisThreadEach)
{
    if (!std::filesystem::exists(kSoundFont)) GTEST_SKIP() << "no GM SoundFont at " << kSoundFont;
    HostSandbox box;
    box.WriteSong("ports.mid", PortsSong(8));
    const ThreadCount count = CountThreads(box, "render ports.mid -o out.wav --set MultiportMode=0" + kFluid);
    if (count.status < 0) GTEST_SKIP() << "fewer than four processors to pin velmidi to";
    EXPECT_GE(count.renderers, 8) << "every port's renderer must be seen: " << count.said;
    EXPECT_EQ(count.most, 1) << count.said;
}

// Songs of a batch start one after another: the first renderer must not take
// every processor before the second song's renderer comes.
TEST(RendererThreads, ABatchNeverRunsMoreSynthesisThreadsThanProcessors)
{
    if (!std::filesystem::exists(kSoundFont)) GTEST_SKIP() << "no GM SoundFont at " << kSoundFont;
    HostSandbox box;
    box.WriteSong("a.mid", PortsSong(1));
    box.WriteSong("b.mid", PortsSong(1));
    const ThreadCount count = CountThreads(box, "render a.mid b.mid -d out -j 2" + kFluid);
    if (count.status < 0) GTEST_SKIP() << "fewer than four processors to pin velmidi to";
    EXPECT_GE(count.renderers, 2) << count.said;
    EXPECT_GE(count.most, 1) << count.said;
    EXPECT_LE(count.together, 4) << count.said;
}

}  // namespace
}  // namespace velmidi::testing
