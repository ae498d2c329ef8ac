// velmidi play run as a user runs it: in real time into a file sink, driven
// by keys on a pseudo-terminal, stopped by signals, with no audio output, and
// into a sound server of the test's own where the machine can start one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "host_runner.h"
#include "loop_songs.h"

namespace velmidi::testing {
namespace {

// Runs script in the sandbox and gives its last line's numbers: "STATUS MS".
std::pair<int, int> TimedRun(const HostSandbox& box, const std::string& velmidi)
{
    // velmidi's own output goes to files, so the script prints a single line. The status is saved
    // before date runs again and overwrites it. %N makes the stamps nanoseconds, and dividing by
    // 1000000 gives milliseconds.
    const RunResult run =
        box.RunScript("t0=$(date +%s%N); \"$V\" " + velmidi +
                      " >out.txt 2>err.txt; rc=$?; t1=$(date +%s%N); echo $rc $(( (t1 - t0) / 1000000 ))");
    // If the script prints nothing, both values stay -1 and fail the checks on status and time.
    std::pair<int, int> result{-1, -1};
    std::istringstream(run.out) >> result.first >> result.second;
    return result;
}

TEST(HostPlay, PlaysInRealTimeWhatRenderWrites)
{
    HostSandbox box;
    box.WriteSong("song.mid", NotesFor(2));
    ASSERT_EQ(box.Run("render song.mid -o render.wav").exitCode, 0);
    const Wav rendered = ReadWav(box.Path("render.wav"));
    ASSERT_TRUE(rendered.ok);
    // A filesink does not wait for the clock by default, so the pace measured here has to come
    // from velmidi. For 110250 frames at 44100 Hz the run would have to last at least 2500 ms.
    const auto [status, ms] =
        TimedRun(box, "play song.mid --audio-sink 'wavenc ! filesink location=play.wav'");
    EXPECT_EQ(status, 0);
    // Real time: the run lasts at least as long as the audio it played.
    EXPECT_GE(ms, rendered.frames * 1000 / rendered.sampleRate);
    const Wav played = ReadWav(box.Path("play.wav"));
    ASSERT_TRUE(played.ok);
    EXPECT_EQ(played.sampleRate, rendered.sampleRate);
    EXPECT_EQ(played.subFormat, rendered.subFormat);
    EXPECT_EQ(played.frames, rendered.frames);
    EXPECT_TRUE(played.samples == rendered.samples) << "the samples differ from render's";
}

TEST(HostPlay, KeysOnATerminalActAtOnceAndTheModesComeBack)
{
    HostSandbox box;
    box.WriteSong("one.mid", NotesFor(30));
    box.WriteSong("two.mid", NotesFor(30));
    // The keys need a real terminal, so a Python driver runs velmidi on a pseudo-terminal and
    // prints one pair per line: a key and its delay in milliseconds, or a word and its result.
    // There are two songs so that n has one to move to, and each is long enough not to end by
    // itself during the test.
    const RunResult run = box.RunProgram(
        "python3", Quote(std::filesystem::path(VELMIDI_SOURCE_DIR) / "tests/host/pty_play.py") + " " +
                       Quote(VELMIDI_HOST_PROGRAM) + " one.mid two.mid --audio-sink fakesink");
    std::map<std::string, int> ms;
    std::istringstream lines(run.out);
    for (std::string key; lines >> key;) {
        // This pair holds a word instead of a number. Read as an int it would put the stream in a
        // failed state and end the loop, losing the lines after it. The 1 marks that the line was
        // seen.
        if (key == "modes") {
            std::string how;
            lines >> how;
            EXPECT_EQ(how, "restored");
            ms["modes"] = 1;
            continue;
        }
        lines >> ms[key];
    }
    for (const char* key : {"space", "right", "n", "q"}) {
        SCOPED_TRACE(key);
        // Looking up a missing key with ms[key] would insert 0, which passes both limits below, so
        // its presence is checked first.
        ASSERT_TRUE(ms.count(key)) << run.out << run.err;
        // A negative time is the driver's sign that the key had no effect.
        EXPECT_GE(ms[key], 0) << "it never acted";
        EXPECT_LE(ms[key], 500);
    }
    EXPECT_EQ(ms["status"], 0) << run.err;
    EXPECT_EQ(ms["modes"], 1) << "the driver could not read the modes back: " << run.out;
}

TEST(HostPlay, SignalsEndPlaybackLeavingNoRendererAndNoFile)
{
    struct Signal {
        const char* name;
        int status;
    };
    // The statuses follow the shell's rule of 128 plus the signal number: SIGINT is 2, giving 130,
    // and SIGTERM is 15, giving 143.
    const Signal signals[] = {{"INT", 130}, {"TERM", 143}};
    HostSandbox box;
    box.WriteSong("song.mid", NotesFor(30));
    for (const Signal& s : signals) {
        SCOPED_TRACE(s.name);
        const SignalOutcome outcome =
            SignalledRun(box, "true", "play song.mid --audio-sink fakesink", s.name);
        EXPECT_EQ(outcome.status, s.status);
        EXPECT_GE(outcome.ms, 0);
        // The song plays for far longer than 2 s, so an end this early comes from the signal and
        // not from the song running out.
        EXPECT_LT(outcome.ms, 2000);
        for (const auto& entry : std::filesystem::directory_iterator(box.Path("tmp")))
            ADD_FAILURE() << "left in the temporary folder: " << entry.path().filename();
        // pgrep -f searches whole command lines, including that of the shell started below, which
        // contains this pattern. Written as [.]exe, the pattern does not match its own text. The
        // sandbox's folder limits the search to renderers of this test, so tests running beside it
        // do not count.
        const std::string pattern = "[.]exe .*" + box.Dir().string();
        // pgrep exits with 1 when it finds nothing, and the ! turns that into the 0 expected here.
        EXPECT_EQ(
            box.RunProgram("/bin/sh", "-c " + Quote("! pgrep -f " + Quote(pattern) + " >/dev/null")).exitCode,
            0)
            << "a renderer is still running";
    }
}

TEST(HostPlay, NoAudioOutputIsOneLineAndItsOwnStatus)
{
    struct Case {
        const char* name;
        const char* sink;
    };
    // The sinks fail at different points: the first cannot create its file, and the second is a
    // fakesink told to fail on its way from ready to paused. Both must lead to the same message
    // and status.
    const Case cases[] = {
        {"a file sink in a missing folder", "wavenc ! filesink location=/nonexistent-velmidi/x.wav"},
        {"a sink refusing to start", "fakesink state-error=ready-to-paused"},
    };
    HostSandbox box;
    box.WriteSong("song.mid", NotesFor(2));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = box.Run("play song.mid --audio-sink " + Quote(c.sink));
        EXPECT_EQ(run.exitCode, 13);
        // rfind with position 0 can match only at the very start, so this asks that stderr begins
        // with the message.
        EXPECT_EQ(run.err.rfind("velmidi: no audio output could be opened", 0), 0u) << run.err;
        // One newline in all means that nothing else, such as the sink's own errors, is printed
        // around the message.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // The line must also offer ways on: choosing another sink, or rendering to a file.
        EXPECT_NE(run.err.find("--audio-sink"), std::string::npos);
        EXPECT_NE(run.err.find("velmidi render"), std::string::npos);
    }
}

TEST(HostPlay, AFailingSongIsReportedAndTheListGoesOn)
{
    HostSandbox box;
    box.WriteSong("good.mid", NotesFor(1));
    box.WriteText(box.Path("bad.mid"), "not a MIDI file at all");
    // The failing songs come first, one with unreadable content and one that does not exist, so
    // good.mid is reached only if the list goes on after each kind.
    const RunResult run =
        box.Run("play bad.mid missing.mid good.mid --audio-sink 'wavenc ! filesink location=good.wav'");
    // In a list a failure gives 10, whatever the song's own status; the same kind of bad file
    // played alone gives 4.
    EXPECT_EQ(run.exitCode, 10) << run.err;
    EXPECT_NE(run.err.find("bad.mid"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("missing.mid"), std::string::npos) << run.err;
    // stdout must open with the good song's line, so the failed songs put nothing there before it.
    EXPECT_EQ(run.out.rfind("good.mid: ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find(", the tone engine"), std::string::npos) << run.out;
    EXPECT_TRUE(ReadWav(box.Path("good.wav")).ok);
}

// --loops and --fade play a game song's loop as render writes it: the same
// samples, two passes of its 2 s body after its 2 s intro.
TEST(HostPlay, LoopsAndFadeAreRendersOwn)
{
    HostSandbox box;
    box.WriteSong("game.mid", LoopedGameSong(LoopMarking::Markers));
    const RunResult play =
        box.Run("play game.mid --loops 2 --fade 0 --audio-sink 'wavenc ! filesink location=played.wav'");
    ASSERT_EQ(play.exitCode, 0) << play.err;
    const RunResult render = box.Run("render game.mid --loops 2 --fade 0 -o rendered.wav");
    ASSERT_EQ(render.exitCode, 0) << render.err;
    const Wav played = ReadWav(box.Path("played.wav"));
    const Wav rendered = ReadWav(box.Path("rendered.wav"));
    ASSERT_TRUE(played.ok && rendered.ok);
    // 2 s of intro and two passes of 2 s make 6 s, or 264600 frames; with --fade 0 no tail is
    // added.
    EXPECT_EQ(rendered.frames, 6 * 44100);
    EXPECT_EQ(played.frames, rendered.frames);
    EXPECT_EQ(played.samples, rendered.samples);
}

// Alone, a failing song gives its own status, as render gives it: a file
// that is no MIDI file 4, a song that holds nothing to play 11.
TEST(HostPlay, ASongAloneFailsWithRendersStatus)
{
    struct Case {
        const char* name;
        Bytes song;
        int status;
        const char* told;
    };
    // The second controller comes 480 ticks in, at 0.5 s, so this song has a length and is refused
    // because no note sounds.
    const Bytes controllers =
        SmfBuilder(0, 480)
            .Track({Delta(0), Control(0, 7, 100), Delta(480), Control(0, 10, 64), Delta(0), EndOfTrack()})
            .Build();
    const Case cases[] = {
        {"no MIDI file", Bytes{'n', 'o', 't', ' ', 'M', 'I', 'D', 'I'}, 4, "song.mid"},
        {"nothing to play", controllers, 11, "holds no events to play"},
    };
    HostSandbox box;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both rows use the same file name, so each replaces the song of the row before.
        box.WriteSong("song.mid", c.song);
        const RunResult run = box.Run("play song.mid --audio-sink 'wavenc ! filesink location=out.wav'");
        EXPECT_EQ(run.exitCode, c.status) << run.err;
        EXPECT_NE(run.err.find(c.told), std::string::npos) << run.err;
    }
}

// A PulseAudio server of the test's own with a null sink: play reaches it
// through autoaudiosink, and the sink's monitor hears the song.
TEST(HostPlay, AutoaudiosinkReachesASoundServer)
{
    HostSandbox box;
    if (box.RunProgram("/bin/sh", "-c 'command -v pulseaudio && command -v parec'").exitCode != 0)
        GTEST_SKIP() << "no pulseaudio and parec here to start a server of the test's own (scripts/setup.sh "
                        "installs them)";
    box.WriteSong("song.mid", NotesFor(2));
    // The server's home, runtime folder and socket all lie in the sandbox, so a sound server the
    // user already runs is neither reached nor changed.
    const std::string server = (box.Dir() / "pulse").string();
    // The script polls up to 50 times, 0.1 s apart, about 5 s, for the server to answer, and
    // prints noserver if it does not. Recording starts 0.3 s before play so that the opening is
    // caught, and goes on 0.3 s after it for sound still on its way. The server and parec run
    // until killed, so wait can return only after the kill. No --audio-sink is given, as the
    // default sink is under test.
    const RunResult run = box.RunScript(
        "mkdir -p pulse; export HOME=" + Quote(server) + " XDG_RUNTIME_DIR=" + Quote(server) +
        " PULSE_RUNTIME_PATH=" + Quote(server) + " PULSE_SERVER=unix:" + Quote(server + "/native") +
        "; pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no "
        "--load='module-null-sink sink_name=velmidi_null' "
        "--load='module-native-protocol-unix socket=" +
        server +
        "/native auth-anonymous=1' >pulse.log 2>&1 & pa=$!;"
        " for i in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done;"
        " if ! pactl info >/dev/null 2>&1; then kill $pa; echo noserver; exit 0; fi;"
        " parec -d velmidi_null.monitor --format=s16le --rate=44100 --channels=2 --raw >monitor.raw & rec=$!;"
        " sleep 0.3; \"$V\" play song.mid 2>err.txt; echo status $?; sleep 0.3; kill $rec $pa; wait");
    // A server that does not start says nothing about velmidi, so the test is skipped with the
    // server's log as the reason.
    if (run.out.find("noserver") != std::string::npos)
        GTEST_SKIP() << "this machine cannot start a PulseAudio server: " << ReadText(box.Path("pulse.log"));
    EXPECT_NE(run.out.find("status 0"), std::string::npos) << run.out << ReadText(box.Path("err.txt"));
    const std::string raw = ReadText(box.Path("monitor.raw"));
    int loudest = 0;
    // Samples are 16-bit, low byte first. Going through uint8_t keeps a byte above 0x7F from
    // spreading its sign: 0x18, 0xFC gives 0xFC18, which is -1000 and counts as 1000. Widening to
    // int before abs lets -32768 become 32768. The bound i + 1 skips an odd last byte, as parec
    // may be killed in the middle of a sample.
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2)
        loudest = std::max(
            loudest, std::abs(static_cast<int>(static_cast<std::int16_t>(
                         static_cast<std::uint8_t>(raw[i]) | static_cast<std::uint8_t>(raw[i + 1]) << 8))));
    // An empty or silent recording leaves the peak at 0; full scale is 32767, so 1000 asks for
    // clear sound without tying the test to a level.
    EXPECT_GT(loudest, 1000) << "the server's monitor heard nothing (" << raw.size() << " bytes)";
}

}  // namespace
}  // namespace velmidi::testing
