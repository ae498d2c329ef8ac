// velmidi's options read as their peers' do: song times in m:ss or h:mm:ss,
// ranges in plain words, --version, and a hint for "velmidi song.mid".
#include <gtest/gtest.h>

#include <regex>

#include "host_runner.h"

namespace velmidi::testing {
namespace {

// A 1 s span must come out as exactly this many frames, so the checks below hold only while
// render's rate without --rate is 44100 Hz.
constexpr std::int64_t kRate = 44100;

// Short notes at 20, 40, 60 and 80 s, then one at 90.5 s (120 bpm, 480
// ticks: 960 ticks a second); no rest is long enough to end the song.
Bytes LateNoteSong()
{
    // No tempo event is written, so the standard MIDI file default of 120 bpm applies: two beats
    // of 480 ticks a second.
    Bytes track = Concat({Delta(0), SysEx(GmSystemOnMessage())});
    // A delta counts from the event before it, here the note-off, so later rounds take off the 96
    // ticks the last note held. Onsets fall on ticks 19200, 38400, 57600 and 76800, which at 960 a
    // second are 20, 40, 60 and 80 s.
    for (int k = 0; k < 4; ++k)
        track = Concat(
            {track, Delta(k == 0 ? 19200 : 19200 - 96), NoteOn(0, 60, 100), Delta(96), NoteOff(0, 60)});
    // 90.5 s is tick 86880, and the last note-off is at 76800 + 96. The note holds 960 ticks, to
    // 91.5 s, so it is still down where the spans below end.
    track = Concat({track, Delta(86880 - 76800 - 96), NoteOn(0, 64, 100), Delta(960), NoteOff(0, 64),
                    Delta(0), EndOfTrack()});
    return SmfBuilder(0, 480).Track(track).Build();
}

TEST(HostOptions, SongTimesTakeSecondsMinutesAndHours)
{
    HostSandbox box;
    box.WriteSong("late.mid", LateNoteSong());
    // Three spellings of one second of the song, so each must give the same length and the same
    // first sound.
    for (const char* span : {"--from 1:30 --to 1:31", "--from 90 --to 91", "--from 0:01:30 --to 1:31.0"}) {
        SCOPED_TRACE(span);
        const RunResult run = box.Run(std::string("render late.mid -o out.wav ") + span);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Wav wav = ReadWav(box.Path("out.wav"));
        ASSERT_TRUE(wav.ok);
        EXPECT_EQ(wav.frames, kRate);
        // The cut starts at 90 s, which puts the note 0.5 s in, at frame 22050; one frame of slack
        // is allowed.
        EXPECT_GE(wav.FirstSoundingFrame(), kRate / 2);  // the note at 90.5 s
        EXPECT_LE(wav.FirstSoundingFrame(), kRate / 2 + 1);
    }
}

TEST(HostOptions, RefusedValuesSayWhatIsAllowedInPlainWords)
{
    struct Case {
        const char* args;
        const char* says;
    };
    const Case cases[] = {
        {"render song.mid --from 1:70", "m:ss (1:30)"},
        {"render song.mid --from -3", "seconds (90 or 90.5)"},
        {"render song.mid --to soon", "h:mm:ss"},
        {"render song.mid -d out --jobs 0", "a whole number of songs from 1 to 256"},
        {"render song.mid --rate 7999", "a whole number of Hz from 8000 to 384000"},
        {"render song.mid --rate 384001", "a whole number of Hz from 8000 to 384000"},
        {"render song.mid --gain 99", "from -60 to 20"},
        {"render song.mid --polyphony 0", "from 1 to 65535"},
        {"render song.mid --threads 0", "threads from 1 to 256"},
        {"render song.mid --threads many", "threads from 1 to 256"},
        {"render song.mid --reverb maybe", "on or off"},
    };
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    // An unbounded limit printed raw, such as 18446744073709551615, has 20 digits and is caught;
    // the largest real bound here, 384000, has 6.
    const std::regex longNumber("[0-9]{12,}");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult run = box.Run(c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_FALSE(std::regex_search(run.err, longNumber)) << run.err;
    }
}

TEST(HostOptions, VersionNamesEveryPart)
{
    HostSandbox box;
    const RunResult run = box.Run("--version");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* part : {"velmidi ", "\nplug-in: ", "\nrenderer: TimidiS4 ", "\nsynthesiser: "})
        EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
    // The macro is fixed when the tests are built, so the expected wording follows the build.
    EXPECT_NE(run.out.find(VELMIDI_HAVE_FLUIDSYNTH ? "FluidSynth " : "built without FluidSynth"),
              std::string::npos)
        << run.out;
}

TEST(HostOptions, ASongWithoutACommandGetsTheCommandToUse)
{
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    const RunResult run = box.Run("song.mid");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("velmidi play song.mid"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("velmidi render song.mid"), std::string::npos) << run.err;
    // A bare word with no song extension gets the unknown-command message instead of the song
    // hint.
    const RunResult word = box.Run("burn");
    EXPECT_NE(word.err.find("there is no command \"burn\""), std::string::npos) << word.err;
}

}  // namespace
}  // namespace velmidi::testing
