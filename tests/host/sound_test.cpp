// velmidi render's sound options: passed to the renderer program, which
// tells back what played; a SoundFont that was asked for and does not load
// fails the run, and FluidSynth's many warnings become one line.
#include <gtest/gtest.h>

#include <cmath>

#include "host_runner.h"

namespace velmidi::testing {
namespace {

namespace fs = std::filesystem;

// Tests use this path both to decide whether they can run and as the text the summary must show,
// so FluidSynth has to pick this very file when no SoundFont is named.
constexpr char kDefaultSoundFont[] = "/usr/share/sounds/sf2/default-GM.sf2";

// Both halves are needed: the macro tells whether the build has FluidSynth, the file check whether
// this machine has the SoundFont. Tests skip when either is absent.
bool CanPlayFluidSynth()
{
    return VELMIDI_HAVE_FLUIDSYNTH && fs::exists(kDefaultSoundFont);
}

// Sixteen channels, each asking for a GS variation bank that a GM SoundFont lacks.
Bytes GsVariationSong()
{
    Bytes track = Concat({Delta(0), SysEx(GsResetMessage())});
    for (std::uint8_t channel = 0; channel < 16; ++channel) {
        // Channel 9 is the percussion channel and is left out, which leaves fifteen channels that
        // play.
        if (channel == 9) continue;
        // The bank (controller 0, value 8) has to come before the program change, which is what
        // selects the instrument from that bank. Using the channel number as the program gives
        // each channel a different instrument, so none of the lookups repeats another.
        track = Concat({track, Delta(0), Control(channel, 0, 8), Delta(0), Program(channel, channel),
                        Delta(0), NoteOn(channel, 60, 100)});
    }
    // Every earlier delta is 0, so all fifteen notes start at tick 0 and sound together for 480
    // ticks, one quarter note at this division. The polyphony test depends on that overlap.
    return SmfBuilder(0, 480)
        .Track(Concat({track, Delta(480), NoteOff(0, 60), Delta(0), EndOfTrack()}))
        .Build();
}

// Counts occurrences rather than lines: a line holding the text twice counts as two. Passing "\n"
// therefore counts the lines of a message.
int Lines(const std::string& text, const std::string& holding)
{
    int count = 0;
    for (std::size_t at = text.find(holding); at != std::string::npos; at = text.find(holding, at + 1))
        ++count;
    return count;
}

double Rms(const Wav& wav)
{
    double sum = 0;
    for (const double s : wav.samples) sum += s * s;
    // No samples give 0 instead of a division by zero.
    return wav.samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(wav.samples.size()));
}

// The option is checked as a command line value and exits with 2, while the variable is only found
// bad by the renderer and exits with 7. Even with the engine left at auto, a SoundFont that was
// asked for must fail the run and not be passed over for another sound.
TEST(HostSound, AMissingSoundFontAskedForFailsNamingIt)
{
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    struct Case {
        const char* name;
        const char* script;
        int exitCode;  // a value refused on the command line, or the renderer's configuration
    };
    const Case cases[] = {
        {"option", "$V render song.mid -o out.wav --soundfont missing.sf2", 2},
        {"variable",
         "VELMIDI_ENGINE=auto VELMIDI_SOUNDFONT=\"$PWD/missing.sf2\" $V render song.mid -o out.wav", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = box.RunScript(c.script);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find("missing.sf2"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(box.Path("out.wav")));
        EXPECT_TRUE(box.Leftovers(box.Dir()).empty());
    }
}

// Both songs fail for the same reason, yet it may be printed only once. The status is the batch's
// own, 10, where a single song with this fault gives 7.
TEST(HostSound, ABatchTellsTheRenderersReasonOnce)
{
    HostSandbox box;
    box.WriteSong("one.mid", OneNoteSong());
    box.WriteSong("two.mid", OneNoteSong());
    const RunResult run = box.RunScript(
        "VELMIDI_ENGINE=auto VELMIDI_SOUNDFONT=\"$PWD/missing.sf2\" $V render one.mid two.mid -d out");
    EXPECT_EQ(run.exitCode, 10) << run.err;
    EXPECT_EQ(Lines(run.err, "missing.sf2 (asked for by VELMIDI_SOUNDFONT) did not load"), 1) << run.err;
}

TEST(HostSound, AnUnknownEngineIsRefused)
{
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    const RunResult option = box.Run("render song.mid -o out.wav --engine loud");
    EXPECT_EQ(option.exitCode, 2);
    // These words also occur in the message for the variable below, so it is the exit status, 2
    // against 7, that tells the two refusals apart.
    EXPECT_NE(option.err.find("tone or fluidsynth"), std::string::npos) << option.err;
    const RunResult variable = box.RunScript("VELMIDI_ENGINE=loud $V render song.mid -o out.wav");
    EXPECT_EQ(variable.exitCode, 7);
    EXPECT_NE(variable.err.find("engine must be auto, tone or fluidsynth, not 'loud'"), std::string::npos)
        << variable.err;
    // Both runs name the same output, so one check at the end covers them.
    EXPECT_FALSE(fs::exists(box.Path("out.wav")));
}

TEST(HostSound, TheSummaryNamesTheEngineAndSoundFont)
{
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    const RunResult tone = box.Run("render song.mid -o out.wav");
    ASSERT_EQ(tone.exitCode, 0) << tone.err;
    EXPECT_NE(tone.out.find("real time, the tone engine\n"), std::string::npos) << tone.out;
    // The skip comes after the tone engine's half, so that half is still checked on machines
    // without FluidSynth.
    if (!CanPlayFluidSynth()) GTEST_SKIP() << "no FluidSynth or no GM SoundFont";
    const RunResult fluid = box.Run("render song.mid -o out.wav --engine fluidsynth");
    ASSERT_EQ(fluid.exitCode, 0) << fluid.err;
    EXPECT_NE(fluid.out.find(std::string(", FluidSynth with ") + kDefaultSoundFont + "\n"), std::string::npos)
        << fluid.out;
}

// Every renderer of a split song tells what it plays with; the summary names
// the SoundFont once, as for a song played directly.
TEST(HostSound, ASplitSongNamesItsSoundFontOnce)
{
    if (!CanPlayFluidSynth()) GTEST_SKIP() << "no FluidSynth or no GM SoundFont";
    HostSandbox box;
    box.WriteSong("two.mid", TwoPortSong());
    const RunResult run = box.Run("render two.mid -o out.wav --engine fluidsynth --set MultiportMode=0");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("split into 2 ports"), std::string::npos) << run.out;
    // The match runs from "real time" to the line's end, so a second mention of the SoundFont, one
    // per port, would break it.
    EXPECT_NE(run.out.find(std::string("real time, FluidSynth with ") + kDefaultSoundFont + "\n"),
              std::string::npos)
        << run.out;
}

TEST(HostSound, MissingInstrumentsAreOneLineUnlessVerbose)
{
    if (!CanPlayFluidSynth()) GTEST_SKIP() << "no FluidSynth or no GM SoundFont";
    HostSandbox box;
    box.WriteSong("gs.mid", GsVariationSong());
    // Verbose shows FluidSynth's own warnings, one per channel that lacks its instrument here.
    const RunResult verbose = box.Run("render gs.mid -o out.wav --engine fluidsynth -v");
    ASSERT_EQ(verbose.exitCode, 0) << verbose.err;
    // The verbose run goes first because its count is the number the summarising line must give
    // further down. Nothing is assumed about which variations the installed SoundFont has.
    const int missing = Lines(verbose.err, "Instrument not found");
    ASSERT_GT(missing, 0) << "the SoundFont has every variation; the fixture shows nothing";
    const RunResult run = box.Run("render gs.mid -o out.wav --engine fluidsynth");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Lines(run.err, "Instrument not found"), 0) << run.err;
    // Counting line ends over the whole of stderr shows that the summarising line is the only one,
    // whatever else might have been printed.
    EXPECT_EQ(Lines(run.err, "\n"), 1) << run.err;
    EXPECT_NE(run.err.find(std::to_string(missing) +
                           " instruments missing from the SoundFont, played with bank 0 instead"),
              std::string::npos)
        << run.err;
    // Quiet drops the warning and also the summary on stdout.
    const RunResult quiet = box.Run("render gs.mid -o out.wav --engine fluidsynth -q");
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, "");
}

TEST(HostSound, PolyphonyReachesTheRenderer)
{
    if (!CanPlayFluidSynth()) GTEST_SKIP() << "no FluidSynth or no GM SoundFont";
    HostSandbox box;
    box.WriteSong("gs.mid", GsVariationSong());  // fifteen notes at once
    // Fifteen notes at once cannot fit in 2 voices, so the limit must be reported if it arrived.
    // With 256 there is room, and no message may mention voices at all.
    const RunResult few = box.Run("render gs.mid -o out.wav --engine fluidsynth --polyphony 2");
    ASSERT_EQ(few.exitCode, 0) << few.err;
    EXPECT_NE(few.err.find("more than 2 voices"), std::string::npos) << few.err;
    const RunResult many = box.Run("render gs.mid -o out.wav --engine fluidsynth --polyphony 256");
    ASSERT_EQ(many.exitCode, 0) << many.err;
    EXPECT_EQ(many.err.find("voices"), std::string::npos) << many.err;
}

TEST(HostSound, GainReverbAndChorusReachFluidSynth)
{
    if (!CanPlayFluidSynth()) GTEST_SKIP() << "no FluidSynth or no GM SoundFont";
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    // Reverb and chorus are off so that plain.wav and soft.wav differ by gain alone. The trailing
    // space lets each run append its own output name.
    const std::string dry = "render song.mid --engine fluidsynth --reverb off --chorus off ";
    ASSERT_EQ(box.Run(dry + "-o plain.wav").exitCode, 0);
    ASSERT_EQ(box.Run(dry + "-o soft.wav --gain -20").exitCode, 0);
    ASSERT_EQ(box.Run("render song.mid --engine fluidsynth --reverb on -o wet.wav").exitCode, 0);
    const Wav plain = ReadWav(box.Path("plain.wav")), soft = ReadWav(box.Path("soft.wav")),
              wet = ReadWav(box.Path("wet.wav"));
    ASSERT_TRUE(plain.ok && soft.ok && wet.ok);
    // A gain of -20 dB scales amplitude by 10^(-20/20) = 0.1, and RMS scales with it, so the
    // note's own loudness cancels out. If plain.wav were silent the ratio would be 0/0, which is
    // not a number and fails the check too.
    EXPECT_NEAR(Rms(soft) / Rms(plain), 0.1, 0.01);  // -20 dB
    EXPECT_FALSE(plain.samples == wet.samples);      // the reverb is heard
}

}  // namespace
}  // namespace velmidi::testing
