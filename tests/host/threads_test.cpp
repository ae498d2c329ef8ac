// Processors shared out: velmidi tells each renderer how many threads to
// synthesise on, so that a song's renderers together use no more processors
// than the process may run on. Counted from /proc while velmidi renders.
#include <gtest/gtest.h>

#include <sched.h>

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

// The first four processors this process may use, for taskset.
std::string FourProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) < 4) return "";
    std::string list;
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 4; ++cpu) {
        if (!CPU_ISSET(cpu, &set)) continue;
        if (taken++ > 0) list += ',';
        list += std::to_string(cpu);
    }
    return list;
}

TEST(RendererThreads, EightPortsOnFourProcessorsRunOneSynthesisThreadEach)
{
    if (!std::filesystem::exists(kSoundFont)) GTEST_SKIP() << "no GM SoundFont at " << kSoundFont;
    const std::string cpus = FourProcessors();
    if (cpus.empty()) GTEST_SKIP() << "fewer than four processors to pin velmidi to";
    HostSandbox box;
    box.WriteSong("ports.mid", PortsSong(8));
    // velmidi in the background; each of its children's threads counted
    // until it ends. A renderer's one synthesis thread is its only thread.
    const RunResult run = box.RunScript(
        "unset VELMIDI_THREADS\n"
        "taskset -c " +
        cpus + " \"$V\" render ports.mid -o out.wav --engine fluidsynth --soundfont " + kSoundFont +
        " --set MultiportMode=0 -q & v=$!\n"
        "seen=''; most=0\n"
        "while kill -0 $v 2>/dev/null; do\n"
        "  for c in $(cat /proc/$v/task/*/children 2>/dev/null); do\n"
        "    n=$(ls /proc/$c/task 2>/dev/null | wc -l); [ \"$n\" -gt 0 ] || continue\n"
        "    case \" $seen \" in *\" $c \"*) ;; *) seen=\"$seen $c\" ;; esac\n"
        "    [ \"$n\" -gt \"$most\" ] && most=$n\n"
        "  done\n"
        "  sleep 0.005\n"
        "done\n"
        "wait $v; echo \"status $? renderers $(echo $seen | wc -w) threads $most\"\n");
    std::istringstream said(run.out);
    std::string word;
    int status = -1, renderers = 0, threads = 0;
    said >> word >> status >> word >> renderers >> word >> threads;
    ASSERT_EQ(status, 0) << run.out << run.err;
    // velmidi also asks the renderer program for its version: a ninth child, at times.
    ASSERT_GE(renderers, 8) << "every port's renderer must be seen: " << run.out;
    EXPECT_EQ(threads, 1) << run.out;
}

}  // namespace
}  // namespace velmidi::testing
