// FLAC, Ogg Vorbis, Opus and MP3 written into a pipe and a FIFO, as sox
// writes them to "-": read back by sox (ffmpeg for Opus, which this sox
// does not read) with not a word on stderr, the same audio as the file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "host_runner.h"

namespace velmidi::testing {
namespace {

struct Level {
    double seconds = 0;
    double rms = 0;
};

Level LevelOf(const HostSandbox& box, const std::string& file)
{
    const RunResult stat = box.RunScript("sox " + file + " -n stat 2>&1");
    return {NumberAfter(stat.out, "Length (seconds):"), NumberAfter(stat.out, "RMS     amplitude:")};
}

TEST(HostStreamedFormats, EveryFormatGoesToAPipeAndAFifoAndReadsBackWhole)
{
    if (!HasProgram("sox") || !HasProgram("ffmpeg")) GTEST_SKIP() << "sox or ffmpeg is not installed";
    struct Case {
        const char* name;
        const char* format;  // --format
        const char* reader;  // reads IN, writes decoded.wav, errors to reader.err
        bool exact;          // lossless: the samples of the file
        const char* rate;    // what the renderer plays for it
    };
    const Case cases[] = {
        {"FLAC", "flac", "sox -t flac IN decoded.wav", true, "44100"},
        {"Ogg Vorbis", "ogg", "sox -t ogg IN decoded.wav", false, "44100"},
        {"MP3", "mp3", "sox -t mp3 IN decoded.wav", false, "44100"},
        {"Opus", "opus", "ffmpeg -v error -f ogg -i IN -y decoded.wav", false, "48000"},
    };
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    for (const Case& c : cases) {
        ASSERT_EQ(box.Run(std::string("render song.mid -o reference.wav --rate ") + c.rate).exitCode, 0);
        const Wav reference = ReadWav(box.Path("reference.wav"));
        const Level heard = LevelOf(box, "reference.wav");
        ASSERT_GT(heard.rms, 0.01);
        for (const bool fifo : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (fifo ? " into a FIFO" : " into a pipe"));
            std::string reader = c.reader;
            reader.replace(reader.find("IN"), 2, fifo ? "fifo" : "-");
            const std::string render = std::string("$V render song.mid --format ") + c.format;
            // sh has no pipefail: the render's status comes back through a file.
            const std::string script =
                fifo ? "rm -f fifo decoded.wav; mkfifo fifo || exit 99; " + reader + " 2>reader.err & " +
                           render + " -o fifo 2>render.err; s=$?; wait $! || s=98; exit $s"
                     : "rm -f decoded.wav; { " + render + " -o - 2>render.err; echo $? >render.status; } | " +
                           reader + " 2>reader.err || exit 98; exit $(cat render.status)";
            const RunResult run = box.RunScript(script);
            ASSERT_EQ(run.exitCode, 0)
                << ReadText(box.Path("render.err")) << ReadText(box.Path("reader.err"));
            EXPECT_EQ(ReadText(box.Path("reader.err")), "");
            EXPECT_EQ(ReadText(box.Path("render.err")).find("velmidi:"), std::string::npos)
                << ReadText(box.Path("render.err"));
            if (c.exact) {
                const Wav decoded = ReadWav(box.Path("decoded.wav"));
                ASSERT_TRUE(decoded.ok);
                EXPECT_EQ(decoded.frames, reference.frames);
                EXPECT_TRUE(decoded.samples == reference.samples);
                continue;
            }
            // A lossy coder pads the ends a little and keeps the level.
            const Level got = LevelOf(box, "decoded.wav");
            EXPECT_NEAR(got.seconds, heard.seconds, 0.1);
            EXPECT_NEAR(got.rms, heard.rms, heard.rms * 0.05);
        }
    }
}

}  // namespace
}  // namespace velmidi::testing
