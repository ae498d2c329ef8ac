// The multi-port mix over fake port decoders: sums, scaling of 16- and 24-bit
// samples, requests beyond the scratch area, Seek on the stream's own position
// with the lead-in, Select and the release of every sub-decoder.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "renderer/renderer.h"
#include "support/idle_port_decoder.h"

namespace velmidi::renderer {
namespace {

// A port decoder that plays a fixed run of stereo frames: sample i of the
// stream is pattern(i). Test-owned; counts its releases.
class FakePort final : public testing::IdlePortDecoder {
public:
    FakePort(std::uint32_t totalFrames, int bits, std::int32_t (*pattern)(std::uint64_t))
        : IdlePortDecoder(bits), total_(totalFrames), bits_(bits), pattern_(pattern)
    {
    }
    std::uint32_t Render(void* buffer, std::uint32_t frames) noexcept override
    {
        requests.push_back(frames);
        // Gives what is left when the request is larger, and 0 once the run has ended. With 5000
        // frames in all, the third request, for 1904, gets 5000 - 4096 = 904.
        const std::uint32_t n =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, total_ - position_));
        auto* out = static_cast<std::uint8_t*>(buffer);
        const int bytes = bits_ / 8;
        for (std::uint64_t s = 0; s < 2u * n; ++s) {
            // Stereo frames hold two samples, so frame 600 starts at sample 1200. The pattern
            // depends on the stream position alone, and the way requests are split does not change
            // the samples.
            const std::int32_t v = pattern_(2 * position_ + s);
            // Writes the sample with its lowest byte first: -1000 at 16 bits becomes 18 FC.
            for (int b = 0; b < bytes; ++b) out[s * bytes + b] = static_cast<std::uint8_t>(v >> (8 * b));
        }
        position_ += n;
        return n;
    }
    std::uint64_t Seek(std::uint64_t target, std::uint32_t extra) noexcept override
    {
        // Only records the call and gives the preset answer. position_ stays where it was, so a
        // Render after a Seek continues the run instead of starting it again.
        seeks.push_back({target, extra});
        return seekAnswer;
    }

    std::uint64_t seekAnswer = 0;
    std::vector<std::uint32_t> requests;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> seeks;

private:
    std::uint64_t total_;
    std::uint64_t position_ = 0;
    int bits_;
    std::int32_t (*pattern_)(std::uint64_t);
};

std::int32_t Max16(std::uint64_t)
{
    return 32767;
}
std::int32_t Min16(std::uint64_t)
{
    return -32768;
}
std::int32_t Ramp16(std::uint64_t i)
{
    // Runs from -1000 to 999, so a sample taken from the wrong position shows up as a wrong value.
    return static_cast<std::int32_t>(i % 2000) - 1000;
}
std::int32_t Tiny(std::uint64_t)
{
    return 1;
}
std::int32_t Ramp24(std::uint64_t i)
{
    // Runs from -4000000 to 4999 * 1601 - 4000000 = 4003399, inside the signed 24-bit range, with
    // steps large enough to need more than 16 bits.
    return static_cast<std::int32_t>(i % 5000) * 1601 - 4000000;
}

// A mix decoder over the fakes in the given slots; it releases them at the end.
VelmidiMultiPortDecoder* Mix(std::initializer_list<std::pair<int, FakePort*>> slots,
                             std::uint32_t startOffsetMs = 0)
{
    // The caller holds the one reference and ends the mix with Release. The fakes are the test's
    // own locals and must still exist at that moment, since the mix releases them then.
    auto* mix = new VelmidiMultiPortDecoder();
    for (auto [slot, port] : slots) mix->subDecoders[slot] = port;
    mix->info.songCount = 1;
    mix->info.sampleRate = 44100;
    mix->info.channels = 2;
    mix->info.bitsPerSample = -64;
    mix->info.maxRenderFrames = kMixMaxFrames;
    mix->startOffsetMs = startOffsetMs;
    return mix;
}

TEST(MultiPortDecoder, ALongerPortCarriesOnAloneAfterAShorterOneEnds)
{
    FakePort a(1000, 16, Ramp16), b(600, 16, Tiny);
    VelmidiMultiPortDecoder* mix = Mix({{0, &a}, {3, &b}});
    // Filled with 99 so that the frames past the end count as silent only if Render really cleared
    // them.
    std::vector<double> out(2 * 2048, 99.0);
    EXPECT_EQ(mix->Render(out.data(), 2048), 1000u);
    for (std::uint64_t s = 0; s < 2 * 1000; ++s) {
        // Exact comparison works because dividing by a power of two loses nothing and the sum fits
        // a double. Port b adds its 1/32768 to the first 600 frames only.
        const double want = Ramp16(s) / 32768.0 + (s < 2 * 600 ? 1.0 / 32768.0 : 0.0);
        ASSERT_EQ(out[s], want) << s;
    }
    for (std::size_t s = 2 * 1000; s < out.size(); ++s) ASSERT_EQ(out[s], 0.0) << s;
    mix->Release();
}

struct ScaleCase {
    const char* name;
    std::int32_t (*first)(std::uint64_t);
    std::int32_t (*second)(std::uint64_t);  // null: one port only
    double want;
};

TEST(MultiPortDecoder, ScalesSixteenBitSamplesByTwoToTheMinusFifteenWithoutClipping)
{
    const ScaleCase cases[] = {
        {"-32768 is -1.0", Min16, nullptr, -1.0},
        {"32767 is just below 1.0", Max16, nullptr, 0.999969482421875},
        {"two at 32767 add up unclipped", Max16, Max16, 1.99993896484375},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Port b always needs some pattern, so Max16 stands in when the case has no second port; b
        // is then left out of the mix.
        FakePort a(10, 16, c.first), b(10, 16, c.second != nullptr ? c.second : Max16);
        VelmidiMultiPortDecoder* mix = c.second != nullptr ? Mix({{0, &a}, {1, &b}}) : Mix({{0, &a}});
        double out[20];
        EXPECT_EQ(mix->Render(out, 10), 10u);
        for (double v : out) EXPECT_EQ(v, c.want);
        mix->Release();
    }
}

TEST(MultiPortDecoder, MixesTwentyFourBitPortsAtTheirOwnWidth)
{
    FakePort wide(3000, 24, Ramp24), narrow(3000, 16, Ramp16);
    VelmidiMultiPortDecoder* mix = Mix({{1, &wide}, {6, &narrow}});
    std::vector<double> out(2 * 3000);
    EXPECT_EQ(mix->Render(out.data(), 3000), 3000u);
    for (std::uint64_t s = 0; s < out.size(); ++s) {
        // Each port is scaled by its own full range, 2^23 for 24 bits and 2^15 for 16, before the
        // two are added.
        ASSERT_EQ(out[s], Ramp24(s) / 8388608.0 + Ramp16(s) / 32768.0) << s;
    }
    mix->Release();
}

TEST(MultiPortDecoder, ServesALargeRequestInPiecesThatFitTheScratchArea)
{
    FakePort a(5000, 24, Ramp24), b(4500, 16, Ramp16);
    VelmidiMultiPortDecoder* mix = Mix({{0, &a}, {2, &b}});
    std::vector<double> out(2 * 6000, 7.0);
    // The result is the longest port's count. In the last piece a gives 904 frames and b gives
    // 4500 - 4096 = 404.
    EXPECT_EQ(mix->Render(out.data(), 6000), 5000u);
    EXPECT_EQ(a.requests, (std::vector<std::uint32_t>{2048, 2048, 1904}));
    // The pieces follow from the caller's 6000 frames, not from what a port has left, so b is
    // asked for the same sizes as a.
    EXPECT_EQ(b.requests, (std::vector<std::uint32_t>{2048, 2048, 1904}));
    for (std::uint64_t s = 0; s < out.size(); ++s) {
        const double want =
            (s < 2 * 5000 ? Ramp24(s) / 8388608.0 : 0.0) + (s < 2 * 4500 ? Ramp16(s) / 32768.0 : 0.0);
        ASSERT_EQ(out[s], want) << s;
    }
    mix->Release();
}

TEST(MultiPortDecoder, StopsAskingOnceEveryPortHasEnded)
{
    FakePort a(100, 16, Tiny);
    VelmidiMultiPortDecoder* mix = Mix({{0, &a}});
    std::vector<double> out(2 * 5000);
    EXPECT_EQ(mix->Render(out.data(), 5000), 100u);
    // The first piece brings 100 of 2048 frames, which shows that the only port has ended, so no
    // second piece is asked for. This must be checked before the next Render, which may add a
    // request.
    EXPECT_EQ(a.requests, (std::vector<std::uint32_t>{2048}));
    EXPECT_EQ(mix->Render(out.data(), 5000), 0u);
    mix->Release();
}

using Seeks = std::vector<std::pair<std::uint64_t, std::uint32_t>>;

TEST(MultiPortDecoder, ASeekBeforeTheStreamPositionRestartsEveryPort)
{
    struct Case {
        const char* name;
        std::uint32_t startOffsetMs;
        std::uint64_t target;
        // The lead-in is 1500 ms * 44100 / 1000 = 66150 frames, so with it the stream stands at
        // 66750 when the seek comes. Target 66650 lies before that, yet far beyond port a's own
        // count of 600; a comparison with the ports' counts would miss the step back.
        std::uint64_t want;  // the smaller port answer (400) plus the lead-in
    };
    // After 600 frames the stream stands at 600 plus the lead-in; port b has
    // ended at 300, and neither port's own count holds the lead-in.
    const Case cases[] = {
        {"to the start, lead-in 1500 ms", 1500, 0, 400 + 66150},
        {"back by less than the lead-in", 1500, 66150 + 500, 400 + 66150},
        {"to a position the ended port has not reached", 1500, 66150 + 350, 400 + 66150},
        {"no lead-in, past the ended port", 0, 450, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePort a(1000, 16, Tiny), b(300, 16, Tiny);
        VelmidiMultiPortDecoder* mix = Mix({{0, &a}, {4, &b}}, c.startOffsetMs);
        std::vector<double> out(2 * 600);
        ASSERT_EQ(mix->Render(out.data(), 600), 600u);
        // The answers differ so that the test can tell the smaller one from the first port's.
        a.seekAnswer = 500;
        b.seekAnswer = 400;
        // The second argument, 9, has to reach the ports unchanged, while the target they get is
        // 0.
        EXPECT_EQ(mix->Seek(c.target, 9), c.want);
        // Each port is sent back to its start, whatever its own position.
        EXPECT_EQ(a.seeks, (Seeks{{0, 9}}));
        EXPECT_EQ(b.seeks, a.seeks);
        // The stream goes on from the position returned.
        ASSERT_EQ(mix->Render(out.data(), 10), 10u);
        // No position lies after the largest 64-bit target, so this seek moves nothing and simply
        // reads the position: the value returned before plus the 10 frames just rendered.
        EXPECT_EQ(mix->Seek(~std::uint64_t{0}, 0), c.want + 10);
        mix->Release();
    }
}

TEST(MultiPortDecoder, ASeekAtOrAfterTheStreamPositionReportsItAndMovesNoPort)
{
    FakePort a(1000, 16, Tiny), b(300, 16, Tiny);
    VelmidiMultiPortDecoder* mix = Mix({{0, &a}, {4, &b}}, 1500);
    // A target equal to the position does not count as before it, so even a fresh stream only
    // reports where it is.
    EXPECT_EQ(mix->Seek(66150, 0), 66150u);  // a new stream stands at its lead-in
    std::vector<double> out(2 * 600);
    ASSERT_EQ(mix->Render(out.data(), 600), 600u);
    a.seekAnswer = 7;  // what a port would answer is not asked for
    b.seekAnswer = 7;
    // Covers the position itself, 600 + 66150 = 66750, then a target beyond it and the largest
    // possible one.
    for (std::uint64_t target : {std::uint64_t{66750}, std::uint64_t{70000}, ~std::uint64_t{0}}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(mix->Seek(target, 0), 66750u);  // not port b's 300, where it ended
    }
    EXPECT_TRUE(a.seeks.empty());
    EXPECT_TRUE(b.seeks.empty());
    mix->Release();
}

TEST(MultiPortDecoder, SelectOffersOneSong)
{
    FakePort a(10, 16, Tiny);
    VelmidiMultiPortDecoder* mix = Mix({{0, &a}});
    // Starts out non-null so that the refused Select(2) can be seen to clear it.
    const mox::SoundInfo* info = &mix->info;
    EXPECT_EQ(mix->Select(2, &info, nullptr, 0), 0u);
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(mix->Select(1, &info, nullptr, 0), 1u);
    EXPECT_EQ(info, &mix->info);
    EXPECT_EQ(mix->Select(0, &info, nullptr, 0), 1u);
    EXPECT_EQ(mix->Select(1, nullptr, nullptr, 0), 1u);
    mix->info.songCount = 0;  // a cleared format
    EXPECT_EQ(mix->Select(1, &info, nullptr, 0), 0u);
    // Unlike the refused song number above, an empty format returns 0 without clearing the
    // pointer, which already led to this record.
    EXPECT_EQ(info, &mix->info);
    EXPECT_EQ(mix->Reserved(nullptr, nullptr), 0);
    mix->Release();
}

TEST(MultiPortDecoder, ReleasesEveryHeldPortExactlyOnce)
{
    FakePort a(10, 16, Tiny), b(10, 16, Tiny), c(10, 16, Tiny);
    VelmidiMultiPortDecoder* mix = Mix({{0, &a}, {5, &b}, {7, &c}});
    mix->AddRef();
    EXPECT_EQ(mix->Release(), 1u);
    // The ports stay held while any reference to the mix is left; only the last Release lets them
    // go.
    EXPECT_EQ(a.releases, 0);
    EXPECT_EQ(mix->Release(), 0u);
    for (FakePort* port : {&a, &b, &c}) EXPECT_EQ(port->releases, 1);
}

TEST(MultiPortDecoder, StartsWithAnEmptyFormat)
{
    // Lives on the stack with every slot empty, so it ends with its scope and is not given a
    // Release.
    VelmidiMultiPortDecoder mix;
    EXPECT_EQ(mix.info.size, 100u);
    EXPECT_EQ(mix.info.songCount, 0u);
    EXPECT_EQ(mix.info.sampleRate, 0u);
    for (mox::IMoxDecoder* sub : mix.subDecoders) EXPECT_EQ(sub, nullptr);
    EXPECT_EQ(mix.startOffsetMs, 0u);
    EXPECT_EQ(mix.streamFrames, 0u);
}

}  // namespace
}  // namespace velmidi::renderer
