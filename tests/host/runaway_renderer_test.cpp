// velmidi render against renderers that never finish: one that stops
// answering or answers with nothing is stopped after the stall timeout, one
// that plays on past the song's end after the overrun, one that claims an
// absurd rate is refused; and an interrupt always ends the run at once, with
// nothing left behind.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "host_runner.h"
#include "support/program_link.h"

namespace velmidi::testing {
namespace {

std::string FaultyRenderer(const HostSandbox& box, const std::string& fault)
{
    const auto link = LinkProgram(VELMIDI_FAULTY_RENDERER, box.Path(fault + ".exe"));
    return " --set TimidiCPPath=" + Quote(link);
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// No renderer (a program named *.exe playing a file of the sandbox) is left
// running. The bracket keeps the pattern from matching the shells that carry it.
bool NoRendererLeft(const HostSandbox& box)
{
    const std::string pattern = "[.]exe .*" + box.Dir().string();
    return box.RunProgram("/bin/sh", "-c " + Quote("! pgrep -f " + Quote(pattern) + " >/dev/null"))
               .exitCode == 0;
}

void ExpectNothingLeft(const HostSandbox& box)
{
    EXPECT_FALSE(std::filesystem::exists(box.Path("out.wav")));
    EXPECT_TRUE(box.Leftovers(box.Dir()).empty());
    EXPECT_TRUE(NoRendererLeft(box));
}

// A note every half second for ten minutes: long enough to be stopped mid-song.
Bytes LongSong(bool twoPorts)
{
    SmfBuilder smf(1, 480);
    for (std::uint8_t port = 0; port < (twoPorts ? 2 : 1); ++port) {
        Bytes track = Concat({Delta(0), Port(port)});
        if (!twoPorts) track = Concat({track, Delta(0), SysEx(GmSystemOnMessage())});
        for (int k = 0; k < 1200; ++k)
            track = Concat(
                {track, Delta(0), NoteOn(port, 60 + k % 12, 100), Delta(480), NoteOff(port, 60 + k % 12)});
        smf.Track(Concat({track, Delta(0), EndOfTrack()}));
    }
    return smf.Build();
}

TEST(HostRunawayRenderer, StalledRenderersAreStoppedAfterTheStallTimeout)
{
    struct Case {
        const char* name;
        const char* fault;
    };
    const Case cases[] = {
        {"a renderer that never answers", "hang"},
        {"a renderer that answers every request with nothing", "silence-0"},
    };
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        const RunResult run =
            box.Run("render song.mid -o out.wav --stall-timeout 2" + FaultyRenderer(box, c.fault));
        const double took = SecondsSince(start);
        EXPECT_EQ(run.exitCode, 7) << run.err;
        EXPECT_NE(run.err.find("made no progress for 2 s at song time"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(std::string(c.fault) + ".exe (process "), std::string::npos) << run.err;
        EXPECT_GE(took, 2.0);
        EXPECT_LT(took, 15.0);  // the stall time, and room for a loaded machine
        ExpectNothingLeft(box);
    }
}

TEST(HostRunawayRenderer, EndlessRendererIsStoppedPastTheSongsEnd)
{
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    const RunResult run = box.Run("render song.mid -o out.wav" + FaultyRenderer(box, "silence-16384"));
    EXPECT_EQ(run.exitCode, 7) << run.err;
    EXPECT_NE(run.err.find("played on past the song's end (0:01.5) to 1:01."), std::string::npos) << run.err;
    ExpectNothingLeft(box);
}

TEST(HostRunawayRenderer, AbsurdSampleRateIsAnUnusableFormat)
{
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    const RunResult run = box.Run("render song.mid -o out.wav" + FaultyRenderer(box, "rate-10000000"));
    EXPECT_EQ(run.exitCode, 7) << run.err;
    EXPECT_NE(run.err.find("unusable format (10000000 Hz"), std::string::npos) << run.err;
    ExpectNothingLeft(box);
}

// Runs velmidi in the background, sends it sig after a while, and tells
// "<status> <milliseconds from the signal to the end>".
std::pair<int, int> SignalledRun(const HostSandbox& box, const std::string& args, const char* sig)
{
    const std::string script =
        Quote(VELMIDI_HOST_PROGRAM) + " " + args +
        " 2>/dev/null & pid=$!; sleep 2; t0=$(date +%s%N); kill -" + sig +
        " $pid; wait $pid; rc=$?; t1=$(date +%s%N); echo $rc $(( (t1 - t0) / 1000000 ))";
    const RunResult run = box.RunProgram("/bin/bash", "-c " + Quote(script));
    std::pair<int, int> result{-1, -1};
    std::istringstream(run.out) >> result.first >> result.second;
    return result;
}

TEST(HostRunawayRenderer, SignalsEndARunWaitingForEverAtOnce)
{
    struct Case {
        const char* name;
        const char* signal;
        int status;
    };
    const Case cases[] = {{"SIGINT", "INT", 130}, {"SIGTERM", "TERM", 143}};
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [status, ms] = SignalledRun(
            box, "render song.mid -o out.wav --stall-timeout 0" + FaultyRenderer(box, "hang"), c.signal);
        EXPECT_EQ(status, c.status);
        EXPECT_GE(ms, 0);
        EXPECT_LT(ms, 2000);
        ExpectNothingLeft(box);
    }
}

// The child a faulty renderer started is gone (the renderer notes its id in "<song>.child").
void ExpectChildGone(const HostSandbox& box, const std::string& song)
{
    std::ifstream noted(box.Path(song + ".child"));
    long pid = 0;
    ASSERT_TRUE(noted >> pid) << "the renderer started no child";
    // Killed and not yet reaped by its new parent counts as gone; a second is allowed for the kill.
    const std::string id = std::to_string(pid);
    const std::string running = "for i in $(seq 10); do s=$(ps -o stat= -p " + id +
                                "); case \"$s\" in ''|Z*) exit 1;; esac; sleep 0.1; done";
    const bool alive = box.RunProgram("/bin/sh", "-c " + Quote(running)).exitCode == 0;
    EXPECT_FALSE(alive) << "the renderer's child " << pid << " is still running";
    if (alive) box.RunProgram("/bin/sh", "-c " + Quote("kill -9 " + std::to_string(pid)));
    std::filesystem::remove(box.Path(song + ".child"));
}

TEST(HostRunawayRenderer, AChildFloodingTheAnswerEventHoldsNothing)
{
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    const std::string renderer = FaultyRenderer(box, "flood_child");
    for (const auto& [sig, status] : {std::pair{"INT", 130}, std::pair{"TERM", 143}}) {
        SCOPED_TRACE(sig);
        const SignalOutcome outcome = SignalledRun(box, "true", "render song.mid -o out.wav" + renderer, sig);
        EXPECT_EQ(outcome.status, status);
        EXPECT_GE(outcome.ms, 0);
        EXPECT_LT(outcome.ms, 2000);
        ExpectNothingLeft(box);
        ExpectChildGone(box, "song.mid");
    }
    // At the stall timeout; a run still going after 20 s is killed (status 137).
    const auto start = std::chrono::steady_clock::now();
    const RunResult run =
        box.RunProgram("/bin/sh", "-c " + Quote("exec timeout -s KILL 20 " + Quote(VELMIDI_HOST_PROGRAM) +
                                                " render song.mid -o out.wav --stall-timeout 2" + renderer));
    const double took = SecondsSince(start);
    EXPECT_EQ(run.exitCode, 7) << run.err;
    EXPECT_NE(run.err.find("made no progress for 2 s"), std::string::npos) << run.err;
    EXPECT_LT(took, 15.0);
    ExpectNothingLeft(box);
    ExpectChildGone(box, "song.mid");
}

TEST(HostRunawayRenderer, AnOrphanOfTheRendererDoesNotHoldTheUsersStderr)
{
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    // The renderer leaves a child holding its stderr for 8 s; the pipeline
    // ends with velmidi, long before that.
    const auto start = std::chrono::steady_clock::now();
    const RunResult run = box.RunProgram(
        "/bin/bash",
        "-c " + Quote(Quote(VELMIDI_HOST_PROGRAM) + " render song.mid -o out.wav" +
                      FaultyRenderer(box, "stderr_child") + " 2>&1 | cat; echo ${PIPESTATUS[0]}"));
    const double took = SecondsSince(start);
    EXPECT_NE(run.out.find("\n0\n"), std::string::npos) << run.out;
    // What the renderer itself writes there is passed on.
    EXPECT_NE(run.out.find("faulty renderer: a line on stderr\n"), std::string::npos) << run.out;
    EXPECT_LT(took, 5.0) << run.out;
    std::ifstream noted(box.Path("song.mid.child"));
    long pid = 0;
    ASSERT_TRUE(noted >> pid) << "the renderer started no child";
    box.RunProgram("/bin/sh", "-c " + Quote("kill " + std::to_string(pid) + " 2>/dev/null"));
}

TEST(HostRunawayRenderer, CtrlCAtTheTerminalEndsTheRunWithItsOwnStatus)
{
    if (std::system("command -v script >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no 'script' to give a terminal";
    HostSandbox box;
    box.WriteSong("direct.mid", LongSong(false));
    box.WriteSong("split.mid", LongSong(true));
    for (const char* song : {"direct.mid", "split.mid"}) {
        for (int round = 0; round < 10; ++round) {
            SCOPED_TRACE(std::string(song) + " round " + std::to_string(round));
            // ^C typed at the terminal goes to its whole foreground group.
            const std::string host =
                Quote(VELMIDI_HOST_PROGRAM) + " render " + song + " -o out.wav --set MultiportMode=0";
            const std::string script =
                "(sleep 1; printf '\\003') | script -qec " + Quote(host) + " /dev/null >/dev/null; echo $?";
            const RunResult run = box.RunProgram("/bin/bash", "-c " + Quote(script));
            EXPECT_EQ(run.out, "130\n");
            ExpectNothingLeft(box);
        }
    }
}

}  // namespace
}  // namespace velmidi::testing
