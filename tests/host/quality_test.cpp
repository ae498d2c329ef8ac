// velmidi render --quality: the VBR quality of Vorbis, Opus and MP3 and the
// compression level of FLAC, through libsndfile's own controls, read back
// as ffprobe tells a file's bit rate.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "host_runner.h"

namespace velmidi::testing {
namespace {

// Bits per second over the whole file, as ffprobe reads it; 0 when it cannot.
long BitRate(const HostSandbox& box, const std::string& file)
{
    // The nw and nk options strip the section wrapper and the key, leaving a bare number to parse.
    const RunResult probe =
        box.RunScript("ffprobe -v error -show_entries format=bit_rate -of default=nw=1:nk=1 " + file);
    // A failed extraction also stores 0, so text that is no number gives the same answer as no
    // output at all.
    long rate = 0;
    std::istringstream(probe.out) >> rate;
    return rate;
}

// Renders the same song four times per format: at both ends of the scale, with no option, and with
// the default spelled out. The bit rates then have to fall in order, and the last two have to
// agree.
TEST(HostQuality, QualityMovesTheBitRateAndTheDefaultIsTheOneTheHelpGives)
{
    if (!HasProgram("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
    struct Case {
        const char* name;
        const char* extension;
        // The ends are named by file size, not by the number given: for FLAC the low one is 8 and
        // the high one 0, which lets one pair of comparisons serve all formats.
        const char* low;   // the quality that makes the smallest file
        const char* high;  // the one that makes the largest
        const char* byDefault;
    };
    const Case cases[] = {
        {"Ogg Vorbis", ".ogg", "0", "10", "6"},
        {"Opus", ".opus", "0", "10", "6"},
        {"MP3", ".mp3", "0", "10", "6"},
        {"FLAC packs smaller the higher its level", ".flac", "8", "0", "5"},
    };
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    const RunResult help = box.Run("render --help");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = std::string("out") + c.extension;
        // Every call writes the same output file, so the bit rate has to be read before the next
        // render replaces it. The exit code is checked with EXPECT because an ASSERT cannot be
        // used in a function that returns a value.
        const auto rateWith = [&](const std::string& quality) {
            const RunResult run = box.Run("render song.mid -q -o " + out + quality);
            EXPECT_EQ(run.exitCode, 0) << run.err;
            return BitRate(box, out);
        };
        const long low = rateWith(std::string(" --quality ") + c.low);
        const long high = rateWith(std::string(" --quality ") + c.high);
        const long unset = rateWith("");
        const long stated = rateWith(std::string(" --quality ") + c.byDefault);
        // BitRate answers 0 on failure, which would pass as a very low rate. Once low is above 0,
        // the two comparisons below keep unset and high above it as well.
        ASSERT_GT(low, 0);
        EXPECT_LT(low, unset);
        EXPECT_LT(unset, high);
        EXPECT_EQ(unset, stated);
        // Ties the help text to the behaviour: changing the default in the program means changing
        // both the help and this table.
        EXPECT_NE(help.out.find(std::string("(default ") + c.byDefault + ")"), std::string::npos) << help.out;
    }
}

TEST(HostQuality, AQualityTheFormatCannotTakeIsRefusedBeforeRendering)
{
    struct Case {
        const char* name;
        const char* args;
        const char* said;
    };
    // Two limits are at work: 9 lies within the general range of 0 to 10 and is refused for FLAC
    // alone, while 11 and a word fail the general check.
    const Case cases[] = {
        {"WAV has none", "-o out.wav --quality 3", "WAV has no quality to set"},
        {"raw has none", "-o out.raw --quality 3", "raw has no quality to set"},
        {"FLAC stops at 8", "-o out.flac --quality 9", "--quality for FLAC takes 0 to 8, not 9"},
        {"past 10", "-o out.ogg --quality 11", "from 0 to 10"},
        {"no number", "-o out.ogg --quality best", "from 0 to 10"},
    };
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = box.Run(std::string("render song.mid ") + c.args);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        // All four names are looked for after every case. The sandbox is shared, so a file left by
        // one case would also fail those that follow.
        for (const char* name : {"out.wav", "out.raw", "out.flac", "out.ogg"})
            EXPECT_FALSE(std::filesystem::exists(box.Path(name))) << name;
    }
}

}  // namespace
}  // namespace velmidi::testing
