// A note held for longer than a minute is no silence: the song plays until
// it is released, on the direct path and on the split path alike, while a
// minute with nothing sounding still ends the song and is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "cut_songs.h"
#include "host_runner.h"

namespace velmidi::testing {
namespace {

constexpr std::int64_t kRate = 44100;

// A pad (a sustaining program) from 1 s to 76 s, alone or beside a second port's short note; a
// reset in front sends a one-port song down the direct path.
Bytes PadSong(bool reset, bool secondPort)
{
    const Bytes lead = reset ? Concat({Delta(0), SysEx(GsResetMessage())}) : Bytes{};
    SmfBuilder smf(1, 480);
    smf.Track(Concat({lead, Delta(0), Program(0, 89), Delta(kTicksPerSecond), NoteOn(0, 48, 90),
                      Delta(75 * kTicksPerSecond), NoteOff(0, 48), Delta(0), EndOfTrack()}));
    if (secondPort)
        smf.Track({Delta(0), Port(1), Delta(kTicksPerSecond), NoteOn(1, 60, 90), Delta(480), NoteOff(1, 60),
                   Delta(0), EndOfTrack()});
    return smf.Build();
}

TEST(HostHeldNote, APadHeldPastAMinutePlaysToItsRelease)
{
    struct Case {
        const char* name;
        Bytes song;
        const char* mode;
        const char* path;
    };
    const Case cases[] = {
        {"direct", PadSong(true, false), "0", ": direct"},
        {"one port with a port reset", PadSong(false, false), "0", ": one temporary file with a port reset"},
        {"split", PadSong(false, true), "0", ": split into 2 ports"},
        {"one file for all ports", PadSong(false, true), "1", ": one temporary file holding all 2 ports"},
    };
    HostSandbox box;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box.WriteSong("pad.mid", c.song);
        const RunResult inspect = box.Run("inspect pad.mid");
        ASSERT_EQ(inspect.exitCode, 0) << inspect.err;
        EXPECT_NE(inspect.out.find("length 1:16.0"), std::string::npos) << inspect.out;
        EXPECT_NE(inspect.out.find("cuts: none"), std::string::npos) << inspect.out;
        const RunResult render =
            box.Run(std::string("render pad.mid -o pad.wav --set MultiportMode=") + c.mode);
        ASSERT_EQ(render.exitCode, 0) << render.err;
        EXPECT_NE(render.out.find(c.path), std::string::npos) << render.out;
        const Wav wav = ReadWav(box.Path("pad.wav"));
        ASSERT_TRUE(wav.ok);
        EXPECT_GE(wav.frames, 76 * kRate);
        // Still sounding a moment before its release.
        double level = 0;
        for (std::int64_t f = 75 * kRate; f < 75 * kRate + kRate / 10; ++f)
            level = std::max(level, std::abs(wav.samples[static_cast<std::size_t>(2 * f)]));
        EXPECT_GT(level, 0.01);
    }
}

TEST(HostHeldNote, AMinuteWithNothingSoundingStillEndsTheSong)
{
    // Released at 1.5 s; the next note comes 65 s later.
    const Bytes song = SmfBuilder(0, 480)
                           .Track({Delta(kTicksPerSecond), NoteOn(0, 60, 90), Delta(480), NoteOff(0, 60),
                                   Delta(65 * kTicksPerSecond), NoteOn(0, 62, 90), Delta(480), NoteOff(0, 62),
                                   Delta(0), EndOfTrack()})
                           .Build();
    HostSandbox box;
    box.WriteSong("gap.mid", song);
    const RunResult inspect = box.Run("inspect gap.mid");
    ASSERT_EQ(inspect.exitCode, 0) << inspect.err;
    EXPECT_NE(inspect.out.find("length 0:01.5"), std::string::npos) << inspect.out;
    EXPECT_NE(inspect.out.find("cut: the song is cut after 60 s without a note sounding"), std::string::npos)
        << inspect.out;
    const RunResult render = box.Run("render gap.mid -o gap.wav");
    ASSERT_EQ(render.exitCode, 0) << render.err;
    EXPECT_NE(render.err.find("warning: gap.mid: the song is cut after 60 s"), std::string::npos)
        << render.err;
    const Wav wav = ReadWav(box.Path("gap.wav"));
    ASSERT_TRUE(wav.ok);
    EXPECT_LT(wav.frames, 10 * kRate);
}

}  // namespace
}  // namespace velmidi::testing
