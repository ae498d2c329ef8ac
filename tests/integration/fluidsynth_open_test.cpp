// Real music through the loaded plug-in: the renderer program on FluidSynth
// with the GM SoundFont, by the direct path and split per port. The notes
// must sound where the score has them, and the stream must not be silent.
#include "integration/fluidsynth_fixture.h"

#include <algorithm>
#include <cmath>

namespace velmidi::testing {
namespace {

// FluidSynth starts a note within its 64-frame block and its attack takes a
// few more frames before a sample leaves zero.
constexpr long kOnsetSlack = 128;

// A GM reset, then a piano note at 500 ms on port 0 and, when two ports are
// asked for, a string note at 1500 ms on port 1.
Bytes PianoSong(bool twoPorts)
{
    SmfBuilder smf(1, 1000);
    smf.Track({Delta(0), Tempo(1000000), Delta(0), SysEx(GmSystemOnMessage()), Delta(0), EndOfTrack()});
    smf.Track({Delta(0), Port(0), Delta(0), Program(0, 0), Delta(500), NoteOn(0, 60, 110), Delta(400),
               NoteOff(0, 60), Delta(0), EndOfTrack()});
    if (twoPorts)
        smf.Track({Delta(0), Port(1), Delta(0), Program(0, 48), Delta(1500), NoteOn(0, 67, 110), Delta(400),
                   NoteOff(0, 67), Delta(0), EndOfTrack()});
    return smf.Build();
}

double Peak(const std::vector<double>& samples, std::size_t fromFrame, std::size_t toFrame)
{
    double peak = 0.0;
    for (std::size_t s = 2 * fromFrame; s < std::min(samples.size(), 2 * toFrame); ++s)
        peak = std::max(peak, std::fabs(samples[s]));
    return peak;
}

struct MusicCase {
    const char* name;
    const char* renderer;
    std::int32_t mode;
    bool twoPorts;
    std::int32_t bits;  // what the decoder delivers: 16 direct, -64 mixed
};

class FluidSynthOpen : public FluidSynthFixture {};

TEST_F(FluidSynthOpen, NotesSoundWhereTheScoreHasThem)
{
    const MusicCase cases[] = {
        {"direct path, one port", "TimidiS4.exe", -1, false, 16},
        {"split per port, two ports", "TimidiCP.exe", 0, true, -64},
    };
    for (const MusicCase& c : cases) {
        SCOPED_TRACE(c.name);
        UseRenderer(BinDir() / c.renderer);
        Set("MultiportMode", c.mode);
        auto file = Song(PianoSong(c.twoPorts));
        mox::IMoxDecoder* decoder = nullptr;
        ASSERT_EQ(Open(*file, &decoder), 1u);
        ASSERT_NE(decoder, nullptr);
        EXPECT_EQ(InfoOf(decoder).bitsPerSample, c.bits);
        const std::vector<double> pcm = RenderAll(decoder, FramesAt(3000));
        decoder->Release();

        const long first = FirstSound(pcm);
        EXPECT_GE(first, static_cast<long>(FramesAt(500)));
        EXPECT_LT(first, static_cast<long>(FramesAt(500)) + kOnsetSlack);
        EXPECT_GT(Peak(pcm, FramesAt(500), FramesAt(900)), 0.02) << "the piano note is not heard";
        if (c.twoPorts) {
            // Port 1's note is a renderer of its own: it must add its sound at 1500 ms.
            EXPECT_GT(Peak(pcm, FramesAt(1500), FramesAt(1900)),
                      2 * Peak(pcm, FramesAt(1300), FramesAt(1500)));
        }
        EXPECT_TRUE(TempFiles().empty());
    }
}

}  // namespace
}  // namespace velmidi::testing
