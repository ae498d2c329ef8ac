// A song that starts with silence renders whole on every path: with
// SkipSilence the stream is the song less its lead-in, without it the whole
// song, and neither is taken for a renderer that stopped early.
#include <gtest/gtest.h>

#include <string>

#include "host_runner.h"

namespace velmidi::testing {
namespace {

constexpr std::int64_t kRate = 44100;

TEST(HostLeadIn, SkippedSilenceShortensTheStreamByTheLeadInOnEveryPath)
{
    HostSandbox box;
    for (const LeadInPath& path : kLeadInPaths) {
        for (const std::uint32_t leadInMs : kLeadInsMs) {
            SCOPED_TRACE(std::string(path.name) + ", lead-in " + std::to_string(leadInMs) + " ms");
            box.WriteSong("song.mid", LeadInSong(leadInMs, path.reset, path.ports));
            Wav rendered[2];
            for (const int skip : {0, 1}) {
                SCOPED_TRACE("SkipSilence=" + std::to_string(skip));
                const std::string out = "skip" + std::to_string(skip) + ".wav";
                const RunResult run = box.Run("render song.mid -o " + out +
                                              " --set MultiportMode=" + std::to_string(path.multiportMode) +
                                              " --set SkipSilence=" + std::to_string(skip));
                ASSERT_EQ(run.exitCode, 0) << run.err;
                rendered[skip] = ReadWav(box.Path(out));
                ASSERT_TRUE(rendered[skip].ok);
            }
            const std::int64_t leadInFrames = kRate * leadInMs / 1000;
            // The tone engine's note rises from zero at its own frame or the next.
            EXPECT_GE(rendered[0].FirstSoundingFrame(), leadInFrames);
            EXPECT_LE(rendered[0].FirstSoundingFrame(), leadInFrames + 1);
            EXPECT_LE(rendered[1].FirstSoundingFrame(), 1);
            EXPECT_EQ(rendered[0].frames - rendered[1].frames, leadInFrames);
            EXPECT_GE(rendered[1].frames, kRate / 2);  // the note itself is all there
        }
    }
}

}  // namespace
}  // namespace velmidi::testing
