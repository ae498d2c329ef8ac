// The shared SMF fixture builder writes the bytes tests expect to read.

#include "support/smf_builder.h"

#include <gtest/gtest.h>

namespace velmidi::testing {
namespace {

// Pins the exact bytes the fixture builder produces, from single quantities and events up to whole
// files and their wrappers, because the other tests compute offsets and lengths from them.
TEST(SmfBuilder, VlqUsesSevenBitGroupsMostSignificantFirst)
{
    EXPECT_EQ(Vlq(0), Bytes({0x00}));
    EXPECT_EQ(Vlq(0x7F), Bytes({0x7F}));
    EXPECT_EQ(Vlq(0x80), Bytes({0x81, 0x00}));
    EXPECT_EQ(Vlq(0x0FFFFFFF), Bytes({0xFF, 0xFF, 0xFF, 0x7F}));
}

TEST(SmfBuilder, BuildsHeaderAndCountedTrackChunks)
{
    // The track length is 8: two one-byte deltas, a three-byte note and a three-byte end of track.
    Bytes smf = SmfBuilder(1, 96).Track({Delta(0), NoteOn(1, 60, 100), Delta(0), EndOfTrack()}).Build();
    Bytes want = {'M', 'T', 'h', 'd', 0, 0, 0, 6,    0,    1,  0,   1,    0,    96,   'M',
                  'T', 'r', 'k', 0,   0, 0, 8, 0x00, 0x91, 60, 100, 0x00, 0xFF, 0x2F, 0x00};
    EXPECT_EQ(smf, want);
}

TEST(SmfBuilder, SysExLengthCoversBytesBehindTheStatus)
{
    // The F0 is not counted, so six message bytes give length 5, whereas Escape counts every byte
    // it is given.
    EXPECT_EQ(SysEx(GmSystemOnMessage()), Bytes({0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
    EXPECT_EQ(Escape({0xF0, 0xF7}), Bytes({0xF7, 0x02, 0xF0, 0xF7}));
    EXPECT_EQ(Tempo(0x0F4240), Bytes({0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}));
}

TEST(SmfBuilder, HeaderOverridesAndWrappers)
{
    Bytes smf = SmfBuilder(0, 96).HeaderLength(10).TrackCount(3).Build();
    // Eight bytes of tag and length plus the padded ten-byte header body.
    ASSERT_EQ(smf.size(), 18u);
    EXPECT_EQ(smf[7], 10);
    EXPECT_EQ(smf[11], 3);
    Bytes riff = WrapRiff(smf);
    ASSERT_EQ(riff.size(), smf.size() + 20);
    EXPECT_EQ(std::string(riff.begin() + 8, riff.begin() + 12), "RMID");
    EXPECT_EQ(riff[20], 'M');
    Bytes mac = WrapHeader128(smf, 0xAA);
    EXPECT_EQ(mac[127], 0xAA);
    EXPECT_EQ(mac[128], 'M');
}

}  // namespace
}  // namespace velmidi::testing
