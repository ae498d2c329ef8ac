// velmidi render on a split song whose ports do not all play: a port whose
// renderer dies mid-song, cannot start, or whose file cannot be written is
// named, the run exits 7 and writes nothing, and --allow-missing-ports turns
// that into a warning. Without it, a port's death ends the run at once.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "host_runner.h"
#include "limited_run.h"
#include "support/program_link.h"

namespace velmidi::testing {
namespace {

// A renderer of the faulty kind under its fault's name, set for one run.
std::string FaultyRenderer(const HostSandbox& box, const std::string& fault)
{
    const auto link = LinkProgram(VELMIDI_FAULTY_RENDERER, box.Path(fault + ".exe"));
    return "--set TimidiCPPath=" + Quote(link);
}

// Three ports, no reset: the split path writes three files.
Bytes ThreePortSong()
{
    SmfBuilder smf(1, 480);
    for (std::uint8_t port = 0; port < 3; ++port)
        smf.Track({Delta(0), Port(port), Delta(0), NoteOn(port, 60, 100), Delta(960), NoteOff(port, 60),
                   Delta(0), EndOfTrack()});
    return smf.Build();
}

void ExpectNothingWritten(const HostSandbox& box)
{
    EXPECT_FALSE(std::filesystem::exists(box.Path("out.wav")));
    EXPECT_TRUE(box.Leftovers(box.Dir()).empty());
}

TEST(HostMissingPorts, RendererDyingMidSongFailsTheRunNamingItsPort)
{
    HostSandbox box;
    box.WriteSong("three.mid", ThreePortSong());
    const std::string renderer = FaultyRenderer(box, "port_crash-1");
    const RunResult run = box.Run("render three.mid -o out.wav --set MultiportMode=0 " + renderer);
    EXPECT_EQ(run.exitCode, 7) << run.out << run.err;
    EXPECT_NE(run.err.find("1 of 3 ports failed"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("port 1: the renderer"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("ended at song time"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("port 0:"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    ExpectNothingWritten(box);

    const RunResult allowed =
        box.Run("render three.mid -o out.wav --set MultiportMode=0 --allow-missing-ports " + renderer);
    EXPECT_EQ(allowed.exitCode, 0) << allowed.err;
    EXPECT_NE(allowed.out.find("split into 3 ports, 2 played"), std::string::npos) << allowed.out;
    EXPECT_NE(allowed.err.find("warning: three.mid: 1 of 3 ports failed"), std::string::npos) << allowed.err;
    EXPECT_NE(allowed.err.find("port 1: the renderer"), std::string::npos) << allowed.err;
    EXPECT_TRUE(ReadWav(box.Path("out.wav")).ok);
}

// A stream that ends before its last event, with no word from its renderer,
// is a port that failed: one port of a split song of 20 s whose renderer
// says its end at 3 s, and the one stream of a direct song ending 0.5 s
// before the song's last event.
TEST(HostMissingPorts, AStreamEndingBeforeItsLastEventFailsNamingThePortAndTime)
{
    SmfBuilder split(1, 480);
    for (std::uint8_t port = 0; port < 2; ++port)
        split.Track({Delta(0), Port(port), Delta(0), NoteOn(port, 60, 100), Delta(20 * 960),
                     NoteOff(port, 60), Delta(0), EndOfTrack()});
    const Bytes direct = SmfBuilder(0, 480)
                             .Track({Delta(0), SysEx(GmSystemOnMessage()), Delta(0), NoteOn(0, 60, 100),
                                     Delta(20 * 960), NoteOff(0, 60), Delta(0), EndOfTrack()})
                             .Build();
    struct Case {
        const char* name;
        Bytes song;
        const char* fault;
        const char* told;
    };
    const Case cases[] = {
        {"split, port 1 at 3 s", split.Build(), "port_short-1",
         "port 1: the renderer ended its stream at song time 0:03.0, before the port's last event at 0:20.0"},
        {"direct, 0.5 s short", direct, "short-500",
         "the renderer ended its stream at song time 0:19.5, before the song's last event at 0:20.0"},
    };
    HostSandbox box;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box.WriteSong("short.mid", c.song);
        const std::string renderer = FaultyRenderer(box, c.fault);
        const RunResult run = box.Run("render short.mid -o out.wav --set MultiportMode=0 " + renderer);
        EXPECT_EQ(run.exitCode, 7) << run.out << run.err;
        EXPECT_NE(run.err.find(c.told), std::string::npos) << run.err;
        ExpectNothingWritten(box);
    }
}

// Two ports of notes every half second for seconds seconds.
Bytes LongTwoPortSong(int seconds)
{
    SmfBuilder smf(1, 480);
    for (std::uint8_t port = 0; port < 2; ++port) {
        Bytes track = Concat({Delta(0), Port(port)});
        for (int k = 0; k < seconds * 2; ++k)
            track = Concat(
                {track, Delta(0), NoteOn(port, 60 + k % 12, 100), Delta(480), NoteOff(port, 60 + k % 12)});
        smf.Track(Concat({track, Delta(0), EndOfTrack()}));
    }
    return smf.Build();
}

TEST(HostMissingPorts, APortThatDiesStopsTheRunAtOnce)
{
    HostSandbox box;
    box.WriteSong("long.mid", LongTwoPortSong(600));
    // Port 0 plays with the real renderer, which takes far longer than 2 s for
    // the whole song; port 1's renderer dies about a second into the song,
    // within moments of the start.
    const auto real = std::filesystem::path(VELMIDI_HOST_PROGRAM).parent_path() / "TimidiS4.exe";
    const std::string crash = Quote(VELMIDI_FAULTY_RENDERER);
    box.WriteText(box.Path("TimidiS4.exe"), "#!/bin/bash\ncase \"$2\" in *01.mid) exec -a crash-40.exe " +
                                                crash + " \"$@\";; esac\nexec -a \"$0\" " + Quote(real) +
                                                " \"$@\"\n");
    std::filesystem::permissions(box.Path("TimidiS4.exe"), std::filesystem::perms::owner_all);
    const auto start = std::chrono::steady_clock::now();
    const RunResult run = box.Run("render long.mid -o out.wav --set MultiportMode=0 --set TimidiCPPath=" +
                                  Quote(box.Path("TimidiS4.exe")));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(run.exitCode, 7) << run.err;
    EXPECT_NE(run.err.find("1 of 2 ports failed"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("port 1: the renderer"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("ended at song time 0."), std::string::npos) << run.err;
    EXPECT_LT(took, 3.0) << "the death, and 2 s after it";
    ExpectNothingWritten(box);
}

TEST(HostMissingPorts, EveryPortPlayedIsSaid)
{
    HostSandbox box;
    box.WriteSong("three.mid", ThreePortSong());
    const RunResult run = box.Run("render three.mid -o out.wav --set MultiportMode=0");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("split into 3 ports, all played"), std::string::npos) << run.out;
}

// A tmpfs of one page, filled up, where root may mount one; else a folder
// made read-only (which root would write into all the same).
class UnwritableFolder {
public:
    explicit UnwritableFolder(const HostSandbox& box) : path_(box.Path("full"))
    {
        std::filesystem::create_directories(path_);
        const RunResult mount = box.RunProgram(
            "/bin/sh", "-c " + Quote("mount -t tmpfs -o size=4k tmpfs " + Quote(path_) + " 2>/dev/null"));
        mounted_ = mount.exitCode == 0;
        if (mounted_) {
            box.RunProgram("/bin/sh", "-c " + Quote("dd if=/dev/zero of=" + Quote(path_ / "fill") +
                                                    " bs=1k count=64 2>/dev/null; true"));
        } else {
            std::filesystem::permissions(
                path_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        }
        box_ = &box;
    }
    ~UnwritableFolder()
    {
        if (mounted_) box_->RunProgram("/bin/sh", "-c " + Quote("umount " + Quote(path_)));
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }
    bool Full() const { return mounted_; }

private:
    std::filesystem::path path_;
    const HostSandbox* box_ = nullptr;
    bool mounted_ = false;
};

TEST(HostMissingPorts, PortFilesThatCannotBeWrittenAreNamed)
{
    HostSandbox box;
    box.WriteSong("three.mid", ThreePortSong());
    UnwritableFolder folder(box);
    const RunResult run =
        box.RunProgram("/usr/bin/env", "TMPDIR=" + Quote(folder.Path()) + " " + Quote(VELMIDI_HOST_PROGRAM) +
                                           " render three.mid -o out.wav --set MultiportMode=0");
    EXPECT_EQ(run.exitCode, 7) << run.err;
    for (const char* port : {"port 0:", "port 1:", "port 2:"}) {
        SCOPED_TRACE(port);
        EXPECT_NE(run.err.find(std::string(port) + " its temporary file cannot be written in " +
                               folder.Path().string()),
                  std::string::npos)
            << run.err;
    }
    EXPECT_NE(run.err.find(folder.Full() ? "No space left on device" : "ermission denied"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("TimidiCPPath"), std::string::npos) << run.err;
    ExpectNothingWritten(box);
}

// The first run, under rising process limits, in which port 0's renderer
// starts and a later one cannot: below it velmidi cannot start its own
// threads, or no renderer starts. Which limit that is depends on the threads
// velmidi runs at that moment, so each search finds its own.
RunResult FirstPartlyStartedRun(const HostSandbox& box, const std::string& args)
{
    RunResult run;
    for (int limit = 1; limit <= 16; ++limit) {
        run = LimitedRun(box, "-u " + std::to_string(limit), args);
        if (run.exitCode == 0 && run.err.find("cannot be started") == std::string::npos)
            break;  // all started
        if (run.err.find("cannot be started") != std::string::npos &&
            run.err.find("port 0: the renderer") == std::string::npos)
            return run;
    }
    ADD_FAILURE() << "no limit let some ports start and stopped others: " << run.err;
    return run;
}

TEST(HostMissingPorts, PortWhoseRendererCannotStartIsNamed)
{
    HostSandbox box;
    if (!CanRunLimited(box))
        GTEST_SKIP() << "running as root without setpriv: no user for whom the limits bind";
    box.WriteSong("three.mid", ThreePortSong());
    OpenSandboxToLimitedUser(box);
    const std::string args = "render three.mid -o out.wav --set MultiportMode=0";
    const RunResult run = FirstPartlyStartedRun(box, args);
    // The run stops at the first port known lost, so which of ports 1 and 2 is named depends on the limit.
    const std::regex named("port [12]: the renderer [^\n]* cannot be started");
    EXPECT_EQ(run.exitCode, 7) << run.err;
    EXPECT_TRUE(std::regex_search(run.err, named)) << run.err;
    EXPECT_NE(run.err.find("Resource temporarily unavailable"), std::string::npos) << run.err;
    ExpectNothingWritten(box);

    const RunResult allowed = FirstPartlyStartedRun(box, args + " --allow-missing-ports");
    EXPECT_EQ(allowed.exitCode, 0) << allowed.err;
    EXPECT_NE(allowed.err.find("warning: three.mid:"), std::string::npos) << allowed.err;
    EXPECT_TRUE(std::regex_search(allowed.err, named)) << allowed.err;
    EXPECT_TRUE(ReadWav(box.Path("out.wav")).ok);
}

}  // namespace
}  // namespace velmidi::testing
