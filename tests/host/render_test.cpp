// velmidi render: the WAV it writes, read back, and the parts of a song
// --from and --to keep.
#include <sndfile.h>

#include <gtest/gtest.h>

#include <cmath>

#include "host_runner.h"
#include "integration/timed_song.h"
#include "loop_songs.h"

namespace velmidi::testing {
namespace {

// The rate of a render without --rate. The constants below are frame counts derived from it, so
// they do not hold for a test that asks for another rate.
constexpr std::int64_t kRate = 44100;
constexpr std::int64_t kOnset = kRate / 2;            // the note at 500 ms
// Multiplied before dividing, to stay exact in integers: 132300 / 2 = 66150 frames.
constexpr std::int64_t kSongEnd = kRate * 3 / 2;      // its note-off at 1500 ms
constexpr std::int64_t kLongestTail = kRate * 5 + 1;  // the renderer lets notes ring out at most 5 s

// The tone engine's note rises from zero at its own frame, so the first
// non-zero sample is that frame or the next; everything earlier is silence.
void ExpectOnsetAt(const Wav& wav, std::int64_t frame)
{
    // Both bounds are needed: an earlier sound means that the silence before the note was cut or
    // filled, a later one that the song was shifted.
    const std::int64_t first = wav.FirstSoundingFrame();
    EXPECT_GE(first, frame);
    EXPECT_LE(first, frame + 1);
}

// The baseline for the other tests: a song on one port, no options, and a check of the file's
// format, length and first note, of the summary, and of what is left in the folder.
TEST(HostRender, WritesTheDecodersFormatWithTheFirstNoteInPlace)
{
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    const RunResult run = box.Run("render song.mid -o out.wav");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("song.mid -> out.wav: direct"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("real time"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");  // no progress bar when stderr is not a terminal

    const Wav wav = ReadWav(box.Path("out.wav"));
    ASSERT_TRUE(wav.ok);
    EXPECT_EQ(wav.sampleRate, kRate);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.subFormat, SF_FORMAT_PCM_16);
    EXPECT_GE(wav.frames, kSongEnd);
    // The length is given as a range, 66150 to 286651 frames, because the ring-out after the
    // note-off depends on the renderer.
    EXPECT_LE(wav.frames, kSongEnd + kLongestTail);
    ExpectOnsetAt(wav, kOnset);
    // The summary must give the same frame count as the finished file.
    EXPECT_NE(run.out.find(std::to_string(wav.frames) + " frames"), std::string::npos) << run.out;
    EXPECT_TRUE(box.Leftovers(box.Dir()).empty());
}

// Only the file name is carried over: songs/tune.mid gives tune.wav in the folder the host runs
// in, not beside the song.
TEST(HostRender, DefaultOutputIsTheSongsNameInTheCurrentFolder)
{
    HostSandbox box;
    std::filesystem::create_directories(box.Path("songs"));
    box.WriteSong("songs/tune.mid", OneNoteSong());
    const RunResult run = box.Run("render songs/tune.mid");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(ReadWav(box.Path("tune.wav")).ok);
}

TEST(HostRender, AskedRateMovesTheOnset)
{
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    const RunResult run = box.Run("render song.mid -o out.wav --rate 48000");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Wav wav = ReadWav(box.Path("out.wav"));
    EXPECT_EQ(wav.sampleRate, 48000);
    // The note is still at 500 ms, which is frame 24000 at this rate; kOnset would be wrong here.
    ExpectOnsetAt(wav, 24000);
}

TEST(HostRender, FromAndToKeepThatStretchOfSongTime)
{
    struct Case {
        const char* name;
        const char* args;
        std::int64_t frames;  // -1: to the end of the stream
        std::int64_t onset;
    };
    // Onsets count from the start of the cut. From 0.25 to 1 s leaves 33075 frames, with the note
    // at 22050 - 11025 = 11025. A cut that starts at 0.75 s falls inside the note, so sound is
    // expected from frame 0.
    const Case cases[] = {
        {"from and to", "--from 0.25 --to 1", kRate * 3 / 4, kOnset - kRate / 4},
        {"to only", "--to 1", kRate, kOnset},
        {"from past the onset", "--from 0.75 --to 1.25", kRate / 2, 0},
        {"from only", "--from 0.25", -1, kOnset - kRate / 4},
    };
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = box.Run(std::string("render song.mid -o cut.wav ") + c.args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Wav wav = ReadWav(box.Path("cut.wav"));
        ASSERT_TRUE(wav.ok);
        if (c.frames >= 0) {
            EXPECT_EQ(wav.frames, c.frames);
        } else {
            // Without --to the ring-out is kept, so only the least length is known: 66150 - 11025
            // = 55125 frames.
            EXPECT_GE(wav.frames, kSongEnd - kRate / 4);
        }
        ExpectOnsetAt(wav, c.onset);
    }
}

// Organ notes (their release dies away 450 ms after the note-off): 250-500,
// 64 held from heldFromMs to 2000, 3000-3200.
Bytes HeldNoteSong(std::uint32_t heldFromMs = 1000)
{
    // Keep heldFromMs between 500 and 2000: the events are listed in time order, and note 64 has
    // to start before its own note-off.
    return SongOf({PortTrack(0, {{0, Program(0, 16)},
                                 {250, NoteOn(0, 60, 100)},
                                 {500, NoteOff(0, 60)},
                                 {heldFromMs, NoteOn(0, 64, 90)},
                                 {2000, NoteOff(0, 64)},
                                 {3000, NoteOn(0, 67, 100)},
                                 {3200, NoteOff(0, 67)}})});
}

// Renders with --from, renders a reference song from its beginning, drops the skipped stretch from
// the reference and compares what remains sample by sample.
TEST(HostRender, FromMovesTheRendererThereAndExactRendersUpToIt)
{
    struct Case {
        const char* name;
        const char* args;
        std::uint32_t referenceHeldFromMs;  // the song whose straight render follows --from
    };
    // A plain --from strikes the held note anew at that point, so its reference is a song whose
    // note starts at 1500 ms; with --exact the unchanged song is the reference. At 2.6 s the note
    // released at 2.0 s has died away, at about 2.45 s, so both ways have to give the same
    // samples.
    const Case cases[] = {
        {"into a held note, which is struck there", "--from 1.5", 1500},
        {"into a held note, rendered up to it", "--from 1.5 --exact", 1000},
        {"into a rest", "--from 2.6", 1000},
        {"into a rest, rendered up to it", "--from 2.6 --exact", 1000},
    };
    HostSandbox box;
    box.WriteSong("song.mid", HeldNoteSong());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = box.Run(std::string("render song.mid -o from.wav ") + c.args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // Written again for each case, since the start of the held note differs between them.
        box.WriteSong("ref.mid", HeldNoteSong(c.referenceHeldFromMs));
        const RunResult straight = box.Run("render ref.mid -o ref.wav");
        ASSERT_EQ(straight.exitCode, 0) << straight.err;
        const Wav got = ReadWav(box.Path("from.wav"));
        const Wav whole = ReadWav(box.Path("ref.wav"));
        ASSERT_TRUE(got.ok && whole.ok);
        // "--from " is 7 characters long, and stod stops at the space before --exact, so --from
        // has to come first in the arguments.
        const double fromSeconds = std::stod(std::string(c.args).substr(7));
        // Samples are interleaved in stereo, hence the factor 2: 1.5 s is 66150 frames or 132300
        // samples. Rounding matters because 2.6 has no exact binary form, and truncating could
        // land one frame early.
        const auto skipped = static_cast<std::size_t>(2 * std::llround(fromSeconds * kRate));
        // Keeps the iterator below from being moved past the end of a reference that came out too
        // short.
        ASSERT_GT(whole.samples.size(), skipped);
        const std::vector<double> want(whole.samples.begin() + static_cast<std::ptrdiff_t>(skipped),
                                       whole.samples.end());
        // A silent render is ruled out first, so that the agreement below is about notes.
        ASSERT_GT(got.FirstSoundingFrame(), -1);
        std::size_t same = 0;
        while (same < got.samples.size() && same < want.size() && got.samples[same] == want[same]) ++same;
        // After the last note-off the tail is cut on a 256-frame grid of the
        // renderer's blocks, which a move shifts: the ends may differ that
        // much, in silence.
        const std::size_t common = std::min(got.samples.size(), want.size());
        // Comparing the counts, rather than the vectors, makes a failure show the position of the
        // first difference instead of printing every sample.
        EXPECT_EQ(same, common) << "samples alike before the first difference";
        // 256 frames of two samples each: the lengths have to differ by less than one block.
        EXPECT_LT(std::max(got.samples.size(), want.size()) - common, 2u * 256u);
    }
}

// SkipSilence moves the note from 500 ms to the first frame, which proves that the setting reached
// the renderer. The settings file must still not exist afterwards, so --set has to stay out of the
// saved configuration.
TEST(HostRender, SettingForOneRunIsUsedButNotSaved)
{
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    const RunResult run = box.Run("render --set SkipSilence=1 song.mid -o out.wav");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ExpectOnsetAt(ReadWav(box.Path("out.wav")), 0);  // the lead-in is skipped
    EXPECT_FALSE(std::filesystem::exists(box.SettingsFile()));
}

// Each case forces the split with MultiportMode=0, where the mix is made in doubles: native keeps
// them, while leaving the option out gives 16-bit PCM. The format may change how samples are
// stored, but not the onset or the least length.
TEST(HostRender, SplitSongIsWrittenAs16BitPcmUnlessAskedOtherwise)
{
    struct Case {
        const char* name;
        const char* format;
        int subFormat;
    };
    const Case cases[] = {
        {"default", "", SF_FORMAT_PCM_16},
        {"native", "--format native", SF_FORMAT_DOUBLE},
        {"pcm16", "--format pcm16", SF_FORMAT_PCM_16},
        {"pcm24", "--format pcm24", SF_FORMAT_PCM_24},
        {"float", "--format float", SF_FORMAT_FLOAT},
        {"float64", "--format float64", SF_FORMAT_DOUBLE},
    };
    HostSandbox box;
    box.WriteSong("two.mid", TwoPortSong());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run =
            box.Run(std::string("render two.mid -o two.wav --set MultiportMode=0 ") + c.format);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("split into 2 ports"), std::string::npos) << run.out;
        const Wav wav = ReadWav(box.Path("two.wav"));
        ASSERT_TRUE(wav.ok);
        EXPECT_EQ(wav.subFormat, c.subFormat);
        ExpectOnsetAt(wav, 0);  // port 0's note at 0 ms
        EXPECT_GE(wav.frames, kSongEnd);
    }
}

// The counterpart of the split: one renderer takes both ports through a temporary file. No
// --format is given, and the result is 16-bit PCM here too.
TEST(HostRender, OneRendererForAllPortsTellsSo)
{
    HostSandbox box;
    box.WriteSong("two.mid", TwoPortSong());
    const RunResult run = box.Run("render two.mid -o two.wav --set MultiportMode=1");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("one temporary file holding all 2 ports"), std::string::npos) << run.out;
    EXPECT_EQ(ReadWav(box.Path("two.wav")).subFormat, SF_FORMAT_PCM_16);
}

// The expected count is not a fixed number: it is worked out from the unclipped double mix and
// then looked for in the summary of each integer render.
TEST(HostRender, ConversionToIntegerPcmCountsTheClippedSamples)
{
    HostSandbox box;
    box.WriteSong("loud.mid", LoudChordSong());
    const RunResult native = box.Run("render loud.mid -o native.wav --set MultiportMode=0 --format native");
    ASSERT_EQ(native.exitCode, 0) << native.err;
    // Doubles hold values beyond full scale, so the native render loses nothing and must not
    // report clipping.
    EXPECT_EQ(native.out.find("clipped"), std::string::npos) << native.out;
    const Wav mix = ReadWav(box.Path("native.wav"));
    std::int64_t beyond = 0;
    // Uses the same scale and rounding as the conversion has to. The 16-bit range is lopsided: a
    // sample of 1.0 scales to 32768 and counts, while -1.0 scales to -32768 and still fits.
    // Samples are counted, not frames, so a frame can count twice.
    for (const double s : mix.samples)
        beyond += std::nearbyint(s * 32768) > 32767 || std::nearbyint(s * 32768) < -32768;
    // With nothing beyond the range, the renders below would prove nothing about the count.
    ASSERT_GT(beyond, 0) << "the fixture is not loud enough to clip";

    // The default, a file and a stream all count the same.
    for (const char* args : {"-o pcm.wav", "-o pcm.wav --format pcm16", "-o pcm.flac", "-o - --format raw"}) {
        SCOPED_TRACE(args);
        const RunResult pcm = box.Run(std::string("render loud.mid --set MultiportMode=0 ") + args);
        ASSERT_EQ(pcm.exitCode, 0) << pcm.err;
        // With "-o -" the audio itself goes to stdout, so the summary has to be read from stderr.
        const std::string words = std::string(args).find("-o -") == 0 ? pcm.err : pcm.out;
        EXPECT_NE(words.find(", " + std::to_string(beyond) + " samples clipped"), std::string::npos) << words;
    }
    // The last case to write this file is the one with --format pcm16; the FLAC and stream cases
    // leave it alone. Clipping changes values only, so the length must equal that of the native
    // mix.
    const Wav clipped = ReadWav(box.Path("pcm.wav"));
    EXPECT_EQ(clipped.subFormat, SF_FORMAT_PCM_16);
    EXPECT_EQ(clipped.frames, mix.frames);
}

// The other tests capture stderr, which is no terminal, so the bar is not drawn there; a
// pseudo-terminal is needed to see it.
TEST(HostRender, ProgressIsDrawnOnATerminalAndClearedBeforeTheSummary)
{
    if (std::system("command -v script >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no 'script' to give a terminal";
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    // script runs the host on a pseudo-terminal (inheriting the sandbox's
    // environment) and copies what it draws.
    const std::string host = Quote(VELMIDI_HOST_PROGRAM) + " render song.mid -o out.wav";
    // The -e option passes on the exit code of the host, without which a failed render could look
    // like a success. The command is quoted a second time because script hands it to a shell of
    // its own.
    const RunResult run = box.RunProgram("script", "-qec " + Quote(host) + " /dev/null");
    // On the pseudo-terminal stdout and stderr arrive as one stream, so the host's errors are in
    // run.out too.
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const auto bar = run.out.find("\rsong.mid [");
    // The last clearing is searched for, since the line may be cleared more than once. If there is
    // none, npos passes the first comparison below but fails the second.
    const auto cleared = run.out.rfind("\r\x1b[K");
    const auto summary = run.out.find("song.mid -> out.wav: direct");
    ASSERT_NE(bar, std::string::npos) << run.out;
    ASSERT_NE(summary, std::string::npos) << run.out;
    EXPECT_LT(bar, cleared);
    EXPECT_LT(cleared, summary);
}

// Installs the build into the sandbox and runs the copy, which has to find its companions relative
// to its own prefix and not in the build folder.
TEST(HostInstall, InstalledHostFindsThePlugInAndTheRendererInItsPrefix)
{
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    const RunResult install = box.RunProgram(
        VELMIDI_CMAKE, "--install " + Quote(VELMIDI_BUILD_DIR) + " --prefix " + Quote(box.Path("prefix")));
    ASSERT_EQ(install.exitCode, 0) << install.err;
    for (const char* file :
         {"bin/velmidi", "lib/velmidi/velmidi.mox", "lib/velmidi/TimidiCP.exe", "lib/velmidi/TimidiS4.exe"})
        EXPECT_TRUE(std::filesystem::is_regular_file(box.Path("prefix") / file)) << file;
    const auto host = box.Path("prefix") / "bin" / "velmidi";
    // With no setting saved, this prints the path the host worked out for itself; it has to lie
    // under the new prefix.
    const RunResult get = box.RunProgram(host, "config get TimidiCPPath");
    EXPECT_EQ(get.out, (box.Path("prefix") / "lib" / "velmidi" / "TimidiS4.exe").string() + "\n");
    // Finding the paths is not enough: a real render shows that the installed plug-in and renderer
    // load and play, with the note where the build's own host puts it.
    const RunResult run = box.RunProgram(host, "render song.mid -o out.wav");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ExpectOnsetAt(ReadWav(box.Path("out.wav")), kOnset);
}

}  // namespace
}  // namespace velmidi::testing

namespace velmidi::testing {
namespace {

// --loops and --fade play a marked loop for this run: 2 s intro, three 2 s
// passes, a second's fade; without them, or with --loops 0, the song plays as
// written; a song without a loop ignores them.
TEST(HostRender, LoopsAndFadePlayTheMarkedLoopForThisRun)
{
    struct Case {
        const char* name;
        LoopMarking marking;
        const char* options;
        // Equal bounds demand an exact length, which holds when the loop options set the end. A
        // song played as written gets a range, because its last note rings out.
        std::int64_t framesAtLeast, framesAtMost;
    };
    // Multiplying first keeps the tenths: 44100 * 46 / 10 = 202860 frames, whereas 46 / 10 alone
    // would be cut to 4.
    const std::int64_t written = kRate * 46 / 10;  // the last note-off, at 4.6 s
    // Three passes and a fade make 2 + 3 * 2 + 1 = 9 s, or 396900 frames; two passes without a
    // fade make 2 + 2 * 2 = 6 s. All four ways of marking the loop have to give the same length.
    const Case cases[] = {
        {"markers, 3 passes, 1 s fade", LoopMarking::Markers, "--loops 3 --fade 1", kRate * 9, kRate * 9},
        {"CC110/CC111", LoopMarking::Cc110Cc111, "--loops 3 --fade 1", kRate * 9, kRate * 9},
        {"EMIDI", LoopMarking::Emidi, "--loops 3 --fade 1", kRate * 9, kRate * 9},
        {"CC111 alone", LoopMarking::Cc111, "--loops 3 --fade 1", kRate * 9, kRate * 9},
        {"two passes, no fade", LoopMarking::Markers, "--loops 2 --fade 0", kRate * 6, kRate * 6},
        {"no options", LoopMarking::Markers, "", written, written + kLongestTail},
        {"--loops 0", LoopMarking::Markers, "--loops 0 --fade 1", written, written + kLongestTail},
        {"no loop marked", LoopMarking::None, "--loops 3 --fade 1", written, written + kLongestTail},
    };
    HostSandbox box;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box.WriteSong("game.mid", LoopedGameSong(c.marking));
        const RunResult run = box.Run(std::string("render game.mid -o out.wav ") + c.options);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Wav wav = ReadWav(box.Path("out.wav"));
        ASSERT_TRUE(wav.ok);
        EXPECT_GE(wav.frames, c.framesAtLeast);
        EXPECT_LE(wav.frames, c.framesAtMost);
        // The first note lies in the intro, before the loop, so no option may move it.
        ExpectOnsetAt(wav, kOnset);
    }
    // Nothing was saved: a plain render plays the song as written.
    box.WriteSong("game.mid", LoopedGameSong(LoopMarking::Markers));
    ASSERT_EQ(box.Run("render game.mid -o plain.wav").exitCode, 0);
    EXPECT_LE(ReadWav(box.Path("plain.wav")).frames, written + kLongestTail);
}

// Bad combinations and values have to stop the run with exit code 2 before out.wav is created.
TEST(HostRender, FadeWithoutLoopsAndCountsOutOfRangeAreRefused)
{
    HostSandbox box;
    box.WriteSong("game.mid", LoopedGameSong(LoopMarking::Markers));
    struct Case {
        const char* options;
        const char* says;
    };
    // 100 passes and 61 seconds each miss the limit by one. The -1 has to be taken as the value of
    // --loops and not as another option, and --fade 1 is a good value refused only because --loops
    // is absent. The messages quote the value as it was typed.
    const Case refused[] = {
        {"--fade 1", "--fade goes with --loops"},
        {"--loops 100", "--loops: takes a whole number of passes from 0 to 99, not \"100\""},
        {"--loops -1", "--loops: takes a whole number of passes from 0 to 99, not \"-1\""},
        {"--loops x", "--loops: takes a whole number of passes from 0 to 99, not \"x\""},
        {"--loops 2 --fade 61", "--fade: takes a number of seconds from 0 to 60, not \"61\""},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.options);
        const RunResult run = box.Run(std::string("render game.mid -o out.wav ") + c.options);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(box.Path("out.wav")));
    }
}

}  // namespace
}  // namespace velmidi::testing
