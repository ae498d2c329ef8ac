// velmidi render: the WAV it writes, read back, and the parts of a song
// --from and --to keep.
#include <sndfile.h>

#include <gtest/gtest.h>

#include "host_runner.h"

namespace velmidi::testing {
namespace {

constexpr std::int64_t kRate = 44100;
constexpr std::int64_t kOnset = kRate / 2;            // the note at 500 ms
constexpr std::int64_t kSongEnd = kRate * 3 / 2;      // its note-off at 1500 ms
constexpr std::int64_t kLongestTail = kRate * 5 + 1;  // the renderer lets notes ring out at most 5 s

// The tone engine's note rises from zero at its own frame, so the first
// non-zero sample is that frame or the next; everything earlier is silence.
void ExpectOnsetAt(const Wav& wav, std::int64_t frame)
{
    const std::int64_t first = wav.FirstSoundingFrame();
    EXPECT_GE(first, frame);
    EXPECT_LE(first, frame + 1);
}

TEST(Render, WritesTheDecodersFormatWithTheFirstNoteInPlace)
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
    EXPECT_LE(wav.frames, kSongEnd + kLongestTail);
    ExpectOnsetAt(wav, kOnset);
    EXPECT_NE(run.out.find(std::to_string(wav.frames) + " frames"), std::string::npos) << run.out;
    EXPECT_TRUE(box.Leftovers(box.Dir()).empty());
}

TEST(Render, DefaultOutputIsTheSongsNameInTheCurrentFolder)
{
    HostSandbox box;
    std::filesystem::create_directories(box.Path("songs"));
    box.WriteSong("songs/tune.mid", OneNoteSong());
    const RunResult run = box.Run("render songs/tune.mid");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(ReadWav(box.Path("tune.wav")).ok);
}

TEST(Render, AskedRateMovesTheOnset)
{
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    const RunResult run = box.Run("render song.mid -o out.wav --rate 48000");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Wav wav = ReadWav(box.Path("out.wav"));
    EXPECT_EQ(wav.sampleRate, 48000);
    ExpectOnsetAt(wav, 24000);
}

TEST(Render, FromAndToKeepThatStretchOfSongTime)
{
    struct Case {
        const char* name;
        const char* args;
        std::int64_t frames;  // -1: to the end of the stream
        std::int64_t onset;
    };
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
            EXPECT_GE(wav.frames, kSongEnd - kRate / 4);
        }
        ExpectOnsetAt(wav, c.onset);
    }
}

TEST(Render, SettingForOneRunIsUsedButNotSaved)
{
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    const RunResult run = box.Run("render song.mid -o out.wav --set SkipSilence=1");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ExpectOnsetAt(ReadWav(box.Path("out.wav")), 0);  // the lead-in is skipped
    EXPECT_FALSE(std::filesystem::exists(box.SettingsFile()));
}

TEST(Render, SplitSongIsMixedInFloatAndConvertsOnRequest)
{
    struct Case {
        const char* name;
        const char* format;
        int subFormat;
    };
    const Case cases[] = {
        {"native", "native", SF_FORMAT_DOUBLE},
        {"pcm16", "pcm16", SF_FORMAT_PCM_16},
        {"pcm24", "pcm24", SF_FORMAT_PCM_24},
        {"float", "float", SF_FORMAT_FLOAT},
    };
    HostSandbox box;
    box.WriteSong("two.mid", TwoPortSong());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run =
            box.Run(std::string("render two.mid -o two.wav --set MultiportMode=0 --format ") + c.format);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("split into 2 ports"), std::string::npos) << run.out;
        const Wav wav = ReadWav(box.Path("two.wav"));
        ASSERT_TRUE(wav.ok);
        EXPECT_EQ(wav.subFormat, c.subFormat);
        ExpectOnsetAt(wav, 0);  // port 0's note at 0 ms
        EXPECT_GE(wav.frames, kSongEnd);
    }
}

TEST(Render, OneRendererForAllPortsTellsSo)
{
    HostSandbox box;
    box.WriteSong("two.mid", TwoPortSong());
    const RunResult run = box.Run("render two.mid -o two.wav --set MultiportMode=1");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("one temporary file holding all 2 ports"), std::string::npos) << run.out;
    EXPECT_EQ(ReadWav(box.Path("two.wav")).subFormat, SF_FORMAT_PCM_16);
}

}  // namespace
}  // namespace velmidi::testing
