// velmidi render --rate: any rate from 8000 to 384000 Hz, resampled after
// the plug-in when its renderers play another, and Opus at 48000 Hz
// without being asked. Read back with soxi, sox and ffprobe, as a user
// would check them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "host_runner.h"

namespace velmidi::testing {
namespace {

// The fields start at zero, so a tool that prints nothing usable leaves a rate that matches none
// of the expected ones.
struct Measured {
    int rate = 0;
    double seconds = 0;
    double rms = 0;
    double frequency = 0;  // sox's rough estimate, Hz
};

Measured Measure(const HostSandbox& box, const std::string& file)
{
    // The two calls print one line each, the rate and then the length in seconds, and the
    // extraction below relies on that order.
    const RunResult soxi = box.RunScript("soxi -r " + file + " && soxi -D " + file);
    // The stat effect reports on stderr; the redirection brings it into the output searched below.
    const RunResult stat = box.RunScript("sox " + file + " -n stat 2>&1");
    Measured m;
    std::istringstream in(soxi.out);
    in >> m.rate >> m.seconds;
    m.rms = NumberAfter(stat.out, "RMS     amplitude:");
    m.frequency = NumberAfter(stat.out, "Rough   frequency:");
    return m;
}

// Each resampled file is compared with a second render of the same song at the rate the renderer
// really played, so the test needs no fixed figures for length, loudness or pitch.
TEST(HostRates, ARateTheRenderersDoNotPlayIsResampledToAndSaysSo)
{
    if (!HasProgram("soxi") || !HasProgram("sox")) GTEST_SKIP() << "sox is not installed";
    struct Case {
        const char* name;
        const char* args;
        int rate;
        const char* said;    // in the summary
        const char* played;  // the render at the renderer's own rate; null: nothing was resampled
    };
    // An empty played string still asks for a reference render, at the default rate, while a null
    // one skips the comparison. The reference has to match the rate named in the summary: the file
    // raised from 48000 is held against a --rate 48000 render, the others against a plain one.
    const Case cases[] = {
        {"down to 22050", "-o out.wav --rate 22050", 22050, "rendered at 44100 Hz, resampled to 22050 Hz",
         ""},
        {"up to 96000 from the renderer's 48000", "-o out.wav --rate 96000", 96000,
         "rendered at 48000 Hz, resampled to 96000 Hz", "--rate 48000"},
        {"up to 96000 from a fixed 44100", "-o out.wav --rate 96000 --set SampleRate=-44100", 96000,
         "rendered at 44100 Hz, resampled to 96000 Hz", ""},
        {"FLAC at 8000", "-o out.flac --rate 8000", 8000, "rendered at 44100 Hz, resampled to 8000 Hz", ""},
        {"a rate the renderer plays", "-o out.wav --rate 48000", 48000, nullptr, nullptr},
    };
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = box.Run(std::string("render song.mid ") + c.args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // Takes the file name out of the arguments, which have to begin with "-o ". In "-o out.wav
        // --rate 22050" the name starts at 3 and the next space is at 10, so 7 characters are
        // taken.
        const std::string file = std::string(c.args).substr(3, std::string(c.args).find(' ', 3) - 3);
        const Measured got = Measure(box, file);
        EXPECT_EQ(got.rate, c.rate);
        EXPECT_NE(run.out.find(std::to_string(c.rate) + " Hz"), std::string::npos) << run.out;
        // When the renderer plays the asked rate itself, the summary must not mention resampling,
        // and there is no second render to compare with.
        if (c.played == nullptr) {
            EXPECT_EQ(run.out.find("resampled"), std::string::npos) << run.out;
            continue;
        }
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
        ASSERT_EQ(box.Run(std::string("render song.mid -o played.wav ") + c.played).exitCode, 0);
        const Measured played = Measure(box, "played.wav");
        // Guards the relative limits below: for a silent reference they would shrink to zero, and
        // a silent result would then match it.
        ASSERT_GT(played.rms, 0.01);
        // The same song: as long, as loud and at the same pitch.
        EXPECT_NEAR(got.seconds, played.seconds, 0.002);
        // Two percent leaves room for what the resampling filter takes away and for sox's rough
        // frequency estimate, yet a song played at the wrong speed, such as 44100 Hz material
        // labelled 48000, would be almost 9 percent off in pitch.
        EXPECT_NEAR(got.rms, played.rms, played.rms * 0.02);
        EXPECT_NEAR(got.frequency, played.frequency, played.frequency * 0.02);
    }
}

TEST(HostRates, OpusIsResampledTo48000WithoutBeingAsked)
{
    if (!HasProgram("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
    struct Case {
        const char* name;
        const char* args;
        const char* said;
    };
    // Without --rate the result is 48000 Hz whether or not the renderer can play it; a rate asked
    // for by name, here 24000, is kept instead. The null in the first case means no wording is
    // checked.
    const Case cases[] = {
        {"the renderer asked for 48000", "", nullptr},
        {"a renderer fixed at 44100", "--set SampleRate=-44100",
         "rendered at 44100 Hz, resampled to 48000 Hz"},
        {"24000 asked for", "--rate 24000", "resampled to 24000 Hz"},
    };
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = box.Run(std::string("render song.mid -o out.opus ") + c.args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        if (c.said != nullptr) {
            EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
        }
        // The file itself proves the codec. The rate is checked in the host's summary, since Opus
        // decodes at 48000 Hz whatever the rate of its input.
        const RunResult probe = box.RunScript(
            "ffprobe -v error -select_streams a:0 -show_entries stream=codec_name:stream=sample_rate "
            "-of default=nw=1 out.opus");
        ASSERT_EQ(probe.exitCode, 0) << probe.err;
        EXPECT_NE(probe.out.find("codec_name=opus"), std::string::npos) << probe.out;
        // The expected rate follows from the arguments: 24000 if they name it, otherwise 48000.
        const std::string want = std::string(c.args).find("24000") != std::string::npos ? "24000" : "48000";
        EXPECT_NE(run.out.find(want + " Hz Opus"), std::string::npos) << run.out;
    }
}

TEST(HostRates, RatesOutsideTheRangeOrTheEncodersAreRefusedBeforeRendering)
{
    struct Case {
        const char* name;
        const char* args;
        const char* said;
    };
    // 7999 and 384001 miss the general range by one. 44100 and 96000 lie inside it and are refused
    // only because of the encoder chosen by the file's extension.
    const Case cases[] = {
        {"below 8000", "-o out.wav --rate 7999", "from 8000 to 384000"},
        {"above 384000", "-o out.wav --rate 384001", "from 8000 to 384000"},
        {"Opus at 44100", "-o out.opus --rate 44100",
         "Opus is written at 8000, 12000, 16000, 24000, 48000 Hz"},
        {"MP3 at 96000", "-o out.mp3 --rate 96000", "MP3 is written at"},
    };
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = box.Run(std::string("render song.mid ") + c.args);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        // A refusal must come before any work on the output, so no temporary file may remain
        // either.
        EXPECT_TRUE(box.Leftovers(box.Dir()).empty());
        EXPECT_FALSE(std::filesystem::exists(box.Path("out.opus")) ||
                     std::filesystem::exists(box.Path("out.mp3")));
    }
}

}  // namespace
}  // namespace velmidi::testing
