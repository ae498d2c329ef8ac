// The summary line of velmidi render: what was written, and how fast the
// run delivered it.
#include <gtest/gtest.h>

#include "host/render.h"

namespace velmidi::host {
namespace {

TEST(RenderSummary, SpeedIsTheAudioWrittenAgainstTheRunsWholeTime)
{
    struct Case {
        const char* name;
        std::uint64_t frames;  // written
        double wallSeconds;
        const char* says;
    };
    const Case cases[] = {
        // --from 29:09.9 --to 29:11.9: half an hour rendered, 2 s kept, 13.3 s taken.
        {"--from near the end of a long song", 2 * 44100, 13.3,
         "0:02.0, 88200 frames, 44100 Hz 16-bit PCM WAV, 0.2x"},
        {"a whole song", 180 * 44100, 6.0, "3:00.0, 7938000 frames, 44100 Hz 16-bit PCM WAV, 30.0x"},
        {"no time measured", 44100, 0.0, "0:01.0, 44100 frames, 44100 Hz 16-bit PCM WAV, 0.0x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderResult result;
        result.pathTaken = "direct";
        result.sampleRate = 44100;
        result.frames = c.frames;
        result.wallSeconds = c.wallSeconds;
        EXPECT_EQ(Summary(result), std::string("direct, ") + c.says + " real time");
    }
}

}  // namespace
}  // namespace velmidi::host
