// Gathering the launched port decoders: one alone, several mixed, a format
// disagreement that gives no decoder at all.
#include <gtest/gtest.h>

#include <cstring>

#include "split/split.h"

namespace velmidi::split {
namespace {

using renderer::VelmidiSinglePortDecoder;

// A port decoder as Launch would leave it, without a renderer; counts its end.
class StubPort final : public VelmidiSinglePortDecoder {
public:
    // Fills in a format that passes for a real port's, so a test varies only the rate and the
    // width. The counter belongs to the test and must outlive the port, because the destructor
    // writes to it.
    StubPort(int* destroyed, std::uint32_t rate, std::int32_t bits) : destroyed_(destroyed)
    {
        info.songCount = 1;
        info.word4 = 1;
        info.sampleRate = rate;
        info.channels = 2;
        info.bitsPerSample = bits;
        info.duration = mox::kUnknownDuration;
    }
    ~StubPort() override { ++*destroyed_; }

private:
    int* destroyed_;
};

TEST(AssembleDecoders, NoLaunchedPortGivesNoDecoder)
{
    // All slots are null, which is how a port that was not launched looks to AssembleDecoders.
    VelmidiSinglePortDecoder* ports[kPortCount] = {};
    EXPECT_EQ(AssembleDecoders(ports, 3, 1000, 0), nullptr);
}

TEST(AssembleDecoders, OnePortSongGetsItsOwnDecoderWithUnknownLength)
{
    int destroyed = 0;
    VelmidiSinglePortDecoder* ports[kPortCount] = {};
    ports[0] = new StubPort(&destroyed, 44100, 16);
    mox::IMoxDecoder* decoder = AssembleDecoders(ports, 1, 610000000, 0);
    EXPECT_EQ(decoder, ports[0]);
    // The length passed in, 610000000, is not written into a lone port's record. The unary plus
    // hands EXPECT_EQ a copy of the value, so its reference parameter does not bind to the field
    // itself.
    EXPECT_EQ(+ports[0]->info.duration, mox::kUnknownDuration);
    decoder->Release();
    // One Release ends the port, so AssembleDecoders returned it without keeping a reference of
    // its own.
    EXPECT_EQ(destroyed, 1);
}

TEST(AssembleDecoders, SeveralPortsAreMixedInTheirSlots)
{
    int destroyed = 0;
    VelmidiSinglePortDecoder* ports[kPortCount] = {};
    ports[1] = new StubPort(&destroyed, 48000, 24);
    ports[4] = new StubPort(&destroyed, 48000, 24);
    ports[1]->info.bytes64[0] = 0x5A;  // the first port's whole record is taken over
    mox::IMoxDecoder* decoder = AssembleDecoders(ports, 3, 610000000, 1200);
    ASSERT_NE(decoder, nullptr);
    // The cast holds only because two slots are filled; with one, the result is the port itself,
    // as the test above shows.
    auto* mix = static_cast<renderer::VelmidiMultiPortDecoder*>(decoder);
    EXPECT_EQ(mix->subDecoders[1], ports[1]);
    EXPECT_EQ(mix->subDecoders[4], ports[4]);
    EXPECT_EQ(mix->subDecoders[0], nullptr);
    const mox::SoundInfo* info = nullptr;
    EXPECT_EQ(decoder->Select(1, &info, nullptr, 0), 1u);
    ASSERT_EQ(info, &mix->info);
    EXPECT_EQ(info->sampleRate, 48000u);
    EXPECT_EQ(info->channels, 2u);
    // The mix puts its own width, frame limit and length over the record copied from port 1: 24
    // bits become -64, its mark for 64-bit floating-point samples.
    EXPECT_EQ(info->bitsPerSample, -64);
    EXPECT_EQ(info->maxRenderFrames, 2048u);
    EXPECT_EQ(+info->duration, 610000000u);
    EXPECT_EQ(info->word4, 1u);
    EXPECT_EQ(info->bytes64[0], 0x5A);
    EXPECT_EQ(mix->startOffsetMs, 1200u);
    decoder->Release();
    EXPECT_EQ(destroyed, 2);
}

struct MismatchCase {
    const char* name;
    std::uint32_t rate;
    std::int32_t bits;
    std::uint32_t channels;
};

TEST(AssembleDecoders, PortsThatDisagreeOnTheFormatAreAllReleased)
{
    const MismatchCase cases[] = {
        {"sample rate", 48000, 16, 2},
        {"sample width", 44100, 24, 2},
        {"channels", 44100, 16, 1},
    };
    for (const MismatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        int destroyed = 0;
        VelmidiSinglePortDecoder* ports[kPortCount] = {};
        ports[0] = new StubPort(&destroyed, 44100, 16);
        ports[2] = new StubPort(&destroyed, c.rate, c.bits);
        // The constructor sets two channels, so the channel case has to change the record
        // afterwards.
        ports[2]->info.channels = c.channels;
        // This port agrees with the first and comes after the odd one, so a count of 3 shows that
        // the release does not stop at the mismatch.
        ports[5] = new StubPort(&destroyed, 44100, 16);
        EXPECT_EQ(AssembleDecoders(ports, 3, 1000, 0), nullptr);
        EXPECT_EQ(destroyed, 3);
    }
}

}  // namespace
}  // namespace velmidi::split
