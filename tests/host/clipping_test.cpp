// velmidi render warns when the renderer's own 16-bit output reaches full
// scale: the song is clipped before velmidi sees it, and no output format
// undoes that. The count is the samples at full scale in the span kept.
#include <gtest/gtest.h>

#include "host_runner.h"
#include "integration/timed_song.h"

namespace velmidi::testing {
namespace {

// A quiet note from 0 to 500 ms, then from 1000 to 1500 ms fifteen channels
// of six-note chords at full velocity: far past what 16 bits hold.
Bytes LoudChordSong()
{
    std::vector<TimedEvent> events = {{0, NoteOn(0, 72, 20)}, {500, NoteOff(0, 72)}};
    for (std::uint8_t channel = 0; channel < 16; ++channel) {
        if (channel == 9) continue;
        for (const std::uint8_t key : {48, 52, 55, 60, 64, 67})
            events.push_back({1000, NoteOn(channel, key, 127)});
    }
    for (std::uint8_t channel = 0; channel < 16; ++channel) {
        if (channel == 9) continue;
        for (const std::uint8_t key : {48, 52, 55, 60, 64, 67})
            events.push_back({1500, NoteOff(channel, key)});
    }
    return SongOf({PortTrack(0, events)});
}

// Samples at the limits of 16-bit PCM, counted in the file written.
std::int64_t FullScaleSamples(const Wav& wav)
{
    std::int64_t count = 0;
    for (const double v : wav.samples) count += v >= 32767.0 / 32768.0 || v <= -1.0 ? 1 : 0;
    return count;
}

TEST(HostClipping, FullScaleFromTheRendererIsCountedAndToldWhateverTheFormat)
{
    struct Case {
        const char* name;
        const char* args;
        bool warned;
    };
    const Case cases[] = {
        {"16-bit WAV", "-o out.wav", true},
        {"float WAV", "-o out.wav --format float", true},
        {"quiet, even with -q", "-o out.wav -q", true},
        {"only the quiet part kept", "-o out.wav --to 0.9", false},
    };
    HostSandbox box;
    box.WriteSong("song.mid", LoudChordSong());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = box.Run(std::string("render song.mid ") + c.args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Wav wav = ReadWav(box.Path("out.wav"));
        ASSERT_TRUE(wav.ok);
        const std::int64_t full = FullScaleSamples(wav);
        EXPECT_EQ(full > 0, c.warned);
        const auto at = run.err.find(
            "velmidi: warning: song.mid: the renderer's own 16-bit output reached full scale in " +
            std::to_string(full) + " samples");
        EXPECT_EQ(at != std::string::npos, c.warned) << run.err;
        EXPECT_EQ(run.err.find("--gain -6") != std::string::npos, c.warned) << run.err;
    }
}

TEST(HostClipping, ASongWellBelowFullScaleGetsNoWarning)
{
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    const RunResult run = box.Run("render song.mid -o out.wav");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Wav wav = ReadWav(box.Path("out.wav"));
    ASSERT_TRUE(wav.ok);
    ASSERT_NE(wav.FirstSoundingFrame(), -1);
    EXPECT_EQ(FullScaleSamples(wav), 0);
    EXPECT_EQ(run.err.find("full scale"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace velmidi::testing
