// The exact seek on FluidSynth, through the loaded plug-in: what a player
// hears from two seconds after the target on (notes struck since, in the
// programs, volumes and bends set before it) is what the song played
// straight through has there. Not bit for bit: reverb and chorus still carry
// what sounded before the target, which a seek never rendered.
#include "integration/fluidsynth_fixture.h"
#include "integration/timed_song.h"
#include "mox/velmidi.h"

#include <algorithm>
#include <cmath>

namespace velmidi::testing {
namespace {

constexpr std::uint32_t kTargetMs = 3000;
// On FluidSynth's 64-frame grid counted from the renderer's first note (500 ms).
constexpr std::uint32_t kTargetFrame = 22050 + 64 * 1725;
constexpr std::uint32_t kComparedFromMs = kTargetMs + 2000;
constexpr std::uint32_t kComparedToMs = 7500;

// A GM reset; port 0 starts on piano, changes to strings, turns its volume
// down and bends up just before the target, holds a note across it and
// plays a note every 250 ms after it; with two ports, port 1 plays a bass
// line bent down from the start.
Bytes StateSong(bool twoPorts)
{
    std::vector<TimedEvent> port0 = {{0, SysEx(GmSystemOnMessage())}, {0, Program(0, 0)},
                                     {500, NoteOn(0, 60, 100)},       {900, NoteOff(0, 60)},
                                     {2500, Program(0, 48)},          {2800, Control(0, 7, 70)},
                                     {2900, PitchBend(0, 0x3000)},    {2950, NoteOn(0, 55, 90)}};
    port0.push_back({3500, NoteOff(0, 55)});
    for (std::uint32_t ms = 3100; ms < kComparedToMs; ms += 250) {
        port0.push_back({ms, NoteOn(0, static_cast<std::uint8_t>(64 + (ms / 250) % 8), 100)});
        port0.push_back({ms + 200, NoteOff(0, static_cast<std::uint8_t>(64 + (ms / 250) % 8))});
    }
    // A track's events go in time order: each delta is the step from the one before.
    std::stable_sort(port0.begin(), port0.end(),
                     [](const TimedEvent& a, const TimedEvent& b) { return a.ms < b.ms; });
    if (!twoPorts) return SongOf({PortTrack(0, port0)});
    std::vector<TimedEvent> port1 = {{0, Program(0, 33)}, {100, PitchBend(0, 0x1000)}};
    for (std::uint32_t ms = 1000; ms < kComparedToMs; ms += 500) {
        port1.push_back({ms, NoteOn(0, 40, 110)});
        port1.push_back({ms + 400, NoteOff(0, 40)});
    }
    return SongOf({PortTrack(0, port0), PortTrack(1, port1)});
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    double sa = 0, sb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sa += a[i];
        sb += b[i];
    }
    const double ma = sa / n, mb = sb / n;
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

std::vector<double> Between(const std::vector<double>& samples, std::uint32_t fromFrame,
                            std::uint32_t toFrame)
{
    const std::size_t to = std::min(samples.size(), 2 * std::size_t{toFrame});
    const std::size_t from = std::min(to, 2 * std::size_t{fromFrame});
    return {samples.begin() + static_cast<std::ptrdiff_t>(from),
            samples.begin() + static_cast<std::ptrdiff_t>(to)};
}

class FluidSynthSeek : public FluidSynthFixture {};

TEST_F(FluidSynthSeek, TwoSecondsAfterTheTargetItSoundsAsTheSongPlayedOn)
{
    struct Case {
        const char* name;
        bool twoPorts;
        std::int32_t skipSilence;
    };
    const Case cases[] = {
        {"direct", false, 0},
        {"direct, lead-in skipped", false, 1},
        {"split", true, 0},
        {"split, lead-in skipped", true, 1},
    };
    UseRenderer(BinDir() / "TimidiS4.exe");
    Set("MultiportMode", 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Set("SkipSilence", c.skipSilence);
        auto straightFile = Song(StateSong(c.twoPorts), "straight.mid");
        mox::IMoxDecoder* straight = nullptr;
        ASSERT_EQ(Open(*straightFile, &straight), 1u);
        const std::uint64_t start = straight->Seek(~std::uint64_t{0}, 0);
        const std::vector<double> whole = RenderAll(straight, FramesAt(kComparedToMs));
        straight->Release();

        auto seekFile = Song(StateSong(c.twoPorts), "seek.mid");
        mox::IMoxDecoder* decoder = nullptr;
        ASSERT_EQ(Open(*seekFile, &decoder), 1u);
        std::uint64_t reached = 0;
        EXPECT_EQ(MoveTo(decoder, kTargetFrame, &reached), mox::S_OK);
        EXPECT_EQ(reached, kTargetFrame);
        const std::vector<double> after = RenderAll(decoder, FramesAt(kComparedToMs - kTargetMs));
        decoder->Release();

        // The straight stream starts at the stream's first frame, the moved one at the target.
        const auto first = static_cast<std::uint32_t>(start);
        const std::vector<double> want =
            Between(whole, FramesAt(kComparedFromMs) - first, FramesAt(kComparedToMs) - first);
        const std::vector<double> got =
            Between(after, FramesAt(kComparedFromMs) - kTargetFrame, FramesAt(kComparedToMs) - kTargetFrame);
        ASSERT_EQ(got.size(), want.size());
        ASSERT_GT(got.size(), 2u * FramesAt(2000));
        EXPECT_GE(Correlation(got, want), 0.99);
    }
}

}  // namespace
}  // namespace velmidi::testing
