// A dense four-port song sounds as loud played directly by one TimidiS4 (one
// FluidSynth for all 64 channels) as split per port over four TimidiCPs (one
// FluidSynth each), second by second. That holds only when the one synth has
// as many voices as the four together; with FluidSynth's default of 256 it
// takes voices from held notes and the direct render comes out quieter.
#include "integration/fluidsynth_fixture.h"

#include <cmath>
#include <cstdlib>

namespace velmidi::testing {
namespace {

constexpr std::uint8_t kPorts = 4;
constexpr std::uint8_t kChannelsPerPort = 6;
constexpr std::uint8_t kNotesPerChannel = 10;
constexpr std::uint32_t kNoteGapMs = 10;  // notes enter one by one, so later ones find the synth full
constexpr std::uint32_t kHoldUntilMs = 4000;
constexpr std::uint8_t kStrings = 48;  // two voices a note in the GM SoundFont: 120 voices a port
constexpr double kSilentDb = -60.0;    // windows quieter than this on either side are not compared

// A GM reset, then on every port six string channels, each holding a
// ten-note chord until 4 s. Quiet channels, so 480 voices summed in one
// 16-bit synth stay far from clipping. One tick is one millisecond.
Bytes DenseSong()
{
    SmfBuilder smf(1, 1000);
    smf.Track({Delta(0), Tempo(1000000), Delta(0), SysEx(GmSystemOnMessage()), Delta(0), EndOfTrack()});
    for (std::uint8_t port = 0; port < kPorts; ++port) {
        Bytes track = Concat({Delta(0), Port(port)});
        for (std::uint8_t ch = 0; ch < kChannelsPerPort; ++ch)
            track = Concat({track, Delta(0), Program(ch, kStrings), Delta(0), Control(ch, 7, 40)});
        std::uint32_t now = 0;
        for (std::uint8_t n = 0; n < kNotesPerChannel; ++n) {
            for (std::uint8_t ch = 0; ch < kChannelsPerPort; ++ch) {
                const std::uint32_t at = (n * kChannelsPerPort + ch) * kNoteGapMs + port * 3;
                const auto key = static_cast<std::uint8_t>(36 + n * 5 + ch + port);
                track = Concat({track, Delta(at - now), NoteOn(ch, key, 80)});
                now = at;
            }
        }
        for (std::uint8_t n = 0; n < kNotesPerChannel; ++n) {
            for (std::uint8_t ch = 0; ch < kChannelsPerPort; ++ch) {
                const auto key = static_cast<std::uint8_t>(36 + n * 5 + ch + port);
                track = Concat({track, Delta(now < kHoldUntilMs ? kHoldUntilMs - now : 0), NoteOff(ch, key)});
                now = kHoldUntilMs;
            }
        }
        smf.Track(Concat({track, Delta(0), EndOfTrack()}));
    }
    return smf.Build();
}

// Mean power of each whole second, in dB of full scale.
std::vector<double> LoudnessPerSecond(const std::vector<double>& pcm)
{
    std::vector<double> db;
    const std::size_t window = 2 * 44100;
    for (std::size_t start = 0; start + window <= pcm.size(); start += window) {
        double power = 0.0;
        for (std::size_t s = start; s < start + window; ++s) power += pcm[s] * pcm[s];
        power /= static_cast<double>(window);
        db.push_back(power > 0.0 ? 10.0 * std::log10(power) : -200.0);
    }
    return db;
}

double Peak(const std::vector<double>& pcm)
{
    double peak = 0.0;
    for (double v : pcm) peak = std::max(peak, std::fabs(v));
    return peak;
}

class FluidSynthLoudness : public FluidSynthFixture {
protected:
    std::vector<double> Render(host::SongFile& song, const char* renderer, std::int32_t mode,
                               std::int32_t bits)
    {
        UseRenderer(BinDir() / renderer);
        Set("MultiportMode", mode);
        mox::IMoxDecoder* decoder = nullptr;
        EXPECT_EQ(Open(song, &decoder), 1u);
        if (decoder == nullptr) return {};
        EXPECT_EQ(InfoOf(decoder).bitsPerSample, bits);
        std::vector<double> pcm = RenderAll(decoder, FramesAt(kHoldUntilMs + 2000));
        decoder->Release();
        return pcm;
    }

    // The largest difference of the two renders' loudness over the seconds
    // in which both sound.
    double LargestDifferenceDb(const std::vector<double>& direct, const std::vector<double>& split)
    {
        const std::vector<double> a = LoudnessPerSecond(direct);
        const std::vector<double> b = LoudnessPerSecond(split);
        double largest = 0.0;
        std::size_t compared = 0;
        for (std::size_t w = 0; w < std::min(a.size(), b.size()); ++w) {
            if (a[w] < kSilentDb || b[w] < kSilentDb) continue;
            SCOPED_TRACE(w);
            largest = std::max(largest, std::fabs(a[w] - b[w]));
            ++compared;
        }
        EXPECT_GE(compared, kHoldUntilMs / 1000) << "the held chords must be heard in every second";
        return largest;
    }
};

TEST_F(FluidSynthLoudness, DirectAndSplitMatchSecondBySecond)
{
    auto song = Song(DenseSong());
    const std::vector<double> split = Render(*song, "TimidiCP.exe", 0, -64);
    const std::vector<double> direct = Render(*song, "TimidiS4.exe", 1, 16);
    ASSERT_FALSE(split.empty());
    ASSERT_FALSE(direct.empty());
    EXPECT_LT(Peak(direct), 0.9) << "the direct render must not clip, or the comparison says nothing";
    EXPECT_LE(LargestDifferenceDb(direct, split), 1.0);
    EXPECT_TRUE(TempFiles().empty());
}

// The song is dense enough to need those voices: with FluidSynth's default
// polyphony the direct render loses sound that the split one keeps.
TEST_F(FluidSynthLoudness, TwoHundredFiftySixVoicesAreTooFewForTheDirectPath)
{
    auto song = Song(DenseSong());
    const std::vector<double> split = Render(*song, "TimidiCP.exe", 0, -64);
    ASSERT_EQ(setenv("VELMIDI_POLYPHONY", "256", 1), 0);
    const std::vector<double> direct = Render(*song, "TimidiS4.exe", 1, 16);
    ASSERT_FALSE(split.empty());
    ASSERT_FALSE(direct.empty());
    EXPECT_GT(LargestDifferenceDb(direct, split), 1.0);
}

}  // namespace
}  // namespace velmidi::testing
