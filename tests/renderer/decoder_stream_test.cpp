// The stream a single-port decoder makes of a renderer's blocks: block
// boundaries, leading silence, Seek and the end of the song. The pattern
// renderer sends blocks of 10000, 0, 4000, 1 and 7000 bytes in turn whose
// bytes count the stream (byte i = i % 251), 300000 bytes in all.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/text16.h"
#include "platform/test_seam.h"
#include "renderer_harness.h"

namespace velmidi::renderer {
namespace {

using testing::BlockAnswers;
using testing::DecoderPtr;
using testing::RenderBytes;
using testing::Restarts;
using testing::ScratchFolder;

// Plays the pattern renderer through a launched decoder and checks both the bytes that come out
// and the state left in its link. Launch writes a song file and starts the decoder, and a test
// then mixes RenderBytes and Seek. PatternBreak and SilenceBreak judge the bytes, while
// BlockAnswers and Restarts read the renderer's own counters and so show when it was asked. The
// byte total has to agree with the constant of the same name in faulty_renderer.cpp.
constexpr std::uint32_t kPatternBytes = 300000;
// At 44100 frames a second this is frame 66150, the starting position when the silence is skipped.
constexpr std::uint32_t kFirstNoteMs = 1500;
constexpr std::uint32_t kSilenceBytes = 264600;  // 1500 ms at 44100, 16-bit stereo

// Index of the first byte that breaks the pattern from streamByte on, or -1.
long PatternBreak(const std::vector<std::uint8_t>& bytes, std::size_t from, std::uint32_t streamByte)
{
    // With from 4000 and streamByte 0, bytes[4000] must be 0 and so must bytes[4251]. No block
    // length but the empty one is a multiple of 251, so a lost or repeated block breaks the count.
    // An empty range passes, which is why sizes are checked separately.
    for (std::size_t i = from; i < bytes.size(); ++i)
        if (bytes[i] != (streamByte + i - from) % 251) return static_cast<long>(i);
    return -1;
}

long SilenceBreak(const std::vector<std::uint8_t>& bytes, std::size_t count)
{
    // Stops at the end of a short vector without complaint, so a missing tail has to be caught by
    // a size check.
    for (std::size_t i = 0; i < count && i < bytes.size(); ++i)
        if (bytes[i] != 0) return static_cast<long>(i);
    return -1;
}

class DecoderStream : public ::testing::Test {
protected:
    // A renderer that stops answering ends the test instead of hanging it.
    void SetUp() override { platform::test::SetPromptSeam({true, platform::kIdYes, 0}); }

    // A startMs of 0xFFFFFFFF stands for a song without a sounding note. The path is kept in song_
    // for tests that compare it later.
    DecoderPtr Launch(const std::string& fault, std::int32_t skipSilence, std::uint32_t startMs)
    {
        // One byte is enough, as the pattern renderer never opens the song.
        song_ = folder_.WriteFile("song.mid", {0});
        return testing::LaunchDecoder(
            testing::SettingsFor(testing::FaultyRenderer(folder_, fault), skipSilence), song_, startMs);
    }

    // The decoder is a local of each test, so it is destroyed before this folder.
    ScratchFolder folder_;
    std::filesystem::path song_;
};

TEST_F(DecoderStream, RestOfABlockWaitsForTheNextRender)
{
    DecoderPtr decoder = Launch("pattern", 0, 0xFFFFFFFFu);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->link.silenceBytesLeft, 0u);
    // 1024 frames are 4096 bytes: the 10000-byte block lasts two calls and a bit.
    std::vector<std::uint8_t> first = RenderBytes(*decoder, 1024);
    ASSERT_EQ(first.size(), 4096u);
    EXPECT_EQ(PatternBreak(first, 0, 0), -1);
    EXPECT_EQ(BlockAnswers(decoder->link), 1u);
    // 10000 - 4096. The renderer writes its pattern blocks to the same place in the view, so
    // asking again before this rest is used up would overwrite it.
    EXPECT_EQ(decoder->link.blockRemaining, 5904u);

    std::vector<std::uint8_t> second = RenderBytes(*decoder, 1024);
    EXPECT_EQ(PatternBreak(second, 0, 4096), -1);
    EXPECT_EQ(BlockAnswers(decoder->link), 1u);  // nothing asked
    EXPECT_EQ(decoder->link.blockRemaining, 1808u);

    // The last 1808 bytes, then the empty block, then 2288 of the 4000-byte one.
    std::vector<std::uint8_t> third = RenderBytes(*decoder, 1024);
    EXPECT_EQ(PatternBreak(third, 0, 8192), -1);
    EXPECT_EQ(BlockAnswers(decoder->link), 3u);
    EXPECT_EQ(decoder->link.blockRemaining, 4000u - 2288u);
    EXPECT_EQ(decoder->link.positionFrames, 3072u);
}

TEST_F(DecoderStream, OneRequestSpansSeveralBlocks)
{
    DecoderPtr decoder = Launch("pattern", 0, 0xFFFFFFFFu);
    ASSERT_NE(decoder, nullptr);
    // 40000 bytes take two rounds of 10000 + 0 + 4000 + 1 + 7000 bytes.
    std::vector<std::uint8_t> bytes = RenderBytes(*decoder, 10000);
    ASSERT_EQ(bytes.size(), 40000u);
    EXPECT_EQ(PatternBreak(bytes, 0, 0), -1);
    // Empty blocks count as answers too, so two rounds of five make ten. A round is 21001 bytes,
    // which is no multiple of 4, so frames also straddle blocks.
    EXPECT_EQ(BlockAnswers(decoder->link), 10u);
    EXPECT_EQ(decoder->link.blockRemaining, 42002u - 40000u);
    EXPECT_EQ(PatternBreak(RenderBytes(*decoder, 1), 0, 40000), -1);
    EXPECT_EQ(BlockAnswers(decoder->link), 10u);
}

TEST_F(DecoderStream, EndOfSongGivesTheLastBlockThenNothing)
{
    // The renderer sets Stop together with its last block: fourteen rounds make 294014 bytes, and
    // the next block is cut from 10000 to 5986. Those bytes must still be delivered although Stop
    // is already set.
    DecoderPtr decoder = Launch("pattern", 0, 0xFFFFFFFFu);
    ASSERT_NE(decoder, nullptr);
    std::vector<std::uint8_t> all;
    for (;;) {
        std::vector<std::uint8_t> bytes = RenderBytes(*decoder, 3000);
        all.insert(all.end(), bytes.begin(), bytes.end());
        // Twenty-five calls of 12000 bytes take the whole song, so the short read that ends the
        // loop is an empty one.
        if (bytes.size() < 3000u * 4) break;
    }
    EXPECT_EQ(all.size(), kPatternBytes);
    EXPECT_EQ(PatternBreak(all, 0, 0), -1);
    EXPECT_EQ(decoder->link.positionFrames, kPatternBytes / 4);
    const std::uint32_t answers = BlockAnswers(decoder->link);
    std::uint8_t buffer[400];
    EXPECT_EQ(decoder->Render(buffer, 100), 0u);
    EXPECT_EQ(BlockAnswers(decoder->link), answers);  // Stop read: nothing more asked
    EXPECT_EQ(decoder->link.positionFrames, kPatternBytes / 4);
}

TEST_F(DecoderStream, LeadingSilenceComesFirstWithoutAskingTheRenderer)
{
    DecoderPtr decoder = Launch("pattern", 0, kFirstNoteMs);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->link.silenceBytesLeft, kSilenceBytes);
    EXPECT_EQ(decoder->link.positionFrames, 0u);
    std::vector<std::uint8_t> bytes = RenderBytes(*decoder, 1000);
    ASSERT_EQ(bytes.size(), 4000u);
    EXPECT_EQ(SilenceBreak(bytes, bytes.size()), -1);
    EXPECT_EQ(decoder->link.silenceBytesLeft, kSilenceBytes - 4000);
    EXPECT_EQ(BlockAnswers(decoder->link), 0u);

    // A request across the end of the silence: block bytes follow at once.
    const std::uint32_t frames = (kSilenceBytes - 4000) / 4 + 100;
    bytes = RenderBytes(*decoder, frames);
    ASSERT_EQ(bytes.size(), frames * 4u);
    EXPECT_EQ(SilenceBreak(bytes, kSilenceBytes - 4000), -1);
    EXPECT_EQ(PatternBreak(bytes, kSilenceBytes - 4000, 0), -1);
    // The silence counts in the position: 1000 frames from the first call and 65250 from the
    // second make 66250.
    EXPECT_EQ(decoder->link.positionFrames, kSilenceBytes / 4 + 100);
}

TEST_F(DecoderStream, SkippedSilenceStartsThePositionAtTheFirstNote)
{
    DecoderPtr decoder = Launch("pattern", 1, kFirstNoteMs);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->link.silenceBytesLeft, 0u);
    EXPECT_EQ(decoder->link.positionFrames, 66150u);
    // Skipping moves only the position. The renderer's stream still begins at its byte 0.
    EXPECT_EQ(PatternBreak(RenderBytes(*decoder, 100), 0, 0), -1);
    EXPECT_EQ(decoder->link.positionFrames, 66250u);
    // Frame 0 lies before the stream's start, so Seek restarts and returns the position really
    // reached.
    EXPECT_EQ(decoder->Seek(0, 0), 66150u);
    EXPECT_EQ(Restarts(decoder->link), 1u);
}

TEST_F(DecoderStream, SongWithoutASoundingNoteHasNoSilenceAndStartsAtZero)
{
    for (std::int32_t skipSilence : {0, 1}) {
        SCOPED_TRACE(skipSilence);
        DecoderPtr decoder = Launch("pattern", skipSilence, 0xFFFFFFFFu);
        ASSERT_NE(decoder, nullptr);
        EXPECT_EQ(decoder->link.startOffsetMs, 0u);
        EXPECT_EQ(decoder->link.silenceBytesLeft, 0u);
        EXPECT_EQ(decoder->link.positionFrames, 0u);
        decoder->link.songPath[0] = 0;  // the next launch plays the same file
    }
}

TEST_F(DecoderStream, BackwardSeekRestartsWithTheSilenceAgain)
{
    DecoderPtr decoder = Launch("pattern", 0, kFirstNoteMs);
    ASSERT_NE(decoder, nullptr);
    // Takes 12000 bytes of the pattern after the silence, which leaves 2000 of the 4000-byte block
    // unread for the restart to drop.
    RenderBytes(*decoder, kSilenceBytes / 4 + 3000);
    const std::uint64_t position = decoder->link.positionFrames;

    // The current position and any later one change nothing.
    EXPECT_EQ(decoder->Seek(position, 0), position);
    EXPECT_EQ(decoder->Seek(position + 100000, 0), position);
    EXPECT_EQ(Restarts(decoder->link), 0u);

    // Going back a single frame already restarts the song, and the result is the new position, not
    // the one asked for.
    EXPECT_EQ(decoder->Seek(position - 1, 0), 0u);
    // The renderer counts a restart when a request without Stop finds it not playing. In mid-song
    // it must therefore be given Stop first, or the request would just bring the next block.
    EXPECT_EQ(Restarts(decoder->link), 1u);
    EXPECT_EQ(decoder->link.silenceBytesLeft, kSilenceBytes);
    const char* slot =
        reinterpret_cast<const char*>(decoder->link.sharedBlock) + decoder->link.sharedBlock->nameOffset;
    EXPECT_EQ(std::string(slot), song_.string());

    std::vector<std::uint8_t> bytes = RenderBytes(*decoder, kSilenceBytes / 4 + 50);
    EXPECT_EQ(SilenceBreak(bytes, kSilenceBytes), -1);
    // Had the rest been kept, the first byte here would be 12000 % 251 = 203 instead of 0.
    EXPECT_EQ(PatternBreak(bytes, kSilenceBytes, 0), -1);  // the old block's rest was dropped
}

TEST_F(DecoderStream, SeekAfterTheEndPlaysTheSongAgain)
{
    DecoderPtr decoder = Launch("pattern", 0, 0xFFFFFFFFu);
    ASSERT_NE(decoder, nullptr);
    while (!RenderBytes(*decoder, 8192).empty()) {
    }
    EXPECT_EQ(decoder->Seek(0, 0), 0u);
    // The last block has already left the renderer not playing. A request with Stop in that state
    // would make it leave, so the restart has to ask with Play directly.
    EXPECT_EQ(Restarts(decoder->link), 1u);
    std::vector<std::uint8_t> bytes = RenderBytes(*decoder, 5000);
    EXPECT_EQ(bytes.size(), 20000u);
    EXPECT_EQ(PatternBreak(bytes, 0, 0), -1);
}

TEST_F(DecoderStream, SongPathTooLongForTheSlotIsCutAndTerminated)
{
    DecoderPtr decoder = Launch("pattern", 0, 0xFFFFFFFFu);
    ASSERT_NE(decoder, nullptr);
    std::u16string longPath(259, u'x');
    longPath[0] = u'/';
    // Replaced only after the launch, so it is the restart in Seek that must copy this path into
    // the slot.
    common::U16CopyCut(decoder->link.songPath, kPathUnits, longPath.c_str());
    // Moves the position off 0, since a Seek to the current position changes nothing and would not
    // restart.
    RenderBytes(*decoder, 10);
    ASSERT_EQ(decoder->Seek(0, 0), 0u);
    const char* slot =
        reinterpret_cast<const char*>(decoder->link.sharedBlock) + decoder->link.sharedBlock->nameOffset;
    EXPECT_EQ(slot[kNameSlotBytes - 1], 0);
    // Of the 259 characters 255 are expected to remain, followed by the terminator.
    std::string cut(255, 'x');
    cut[0] = '/';
    EXPECT_EQ(std::string(slot), cut);
    decoder->link.songPath[0] = 0;  // nothing of that name to delete
}

TEST_F(DecoderStream, TwentyFourBitFramesAreSixBytes)
{
    DecoderPtr decoder = Launch("pattern-24", 0, 1000);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->info.bitsPerSample, 24);
    // 1000 ms are 44100 frames, each of two channels with three bytes.
    EXPECT_EQ(decoder->link.silenceBytesLeft, 44100u * 6);
    std::vector<std::uint8_t> bytes = RenderBytes(*decoder, 44100 + 1000);
    ASSERT_EQ(bytes.size(), (44100u + 1000) * 6);
    EXPECT_EQ(PatternBreak(bytes, 44100u * 6, 0), -1);
}

TEST_F(DecoderStream, TimidiS4IsStartedWithSlashCAndItsRate)
{
    // The pattern renderer under the TimidiS4 name: its arguments carry /c.
    const std::filesystem::path renderer =
        testing::LinkProgram(VELMIDI_FAULTY_RENDERER, folder_.Path() / "TimidiS4.exe");
    song_ = folder_.WriteFile("song.mid", {0});
    // This program name matches no fault, so the renderer sends its plain pattern. It answers
    // 48000 only when asked for exactly that, so neither the 44100 of the settings nor the 96000
    // given here can have reached it unchanged.
    DecoderPtr decoder = testing::LaunchDecoder(testing::SettingsFor(renderer, 0, 44100), song_, 0, 96000);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->info.sampleRate, 48000u);
    EXPECT_EQ(decoder->info.channels, 2u);
    EXPECT_EQ(decoder->info.songCount, 1u);
    const std::uint64_t duration = decoder->info.duration;  // packed: read by value
    EXPECT_EQ(duration, ~std::uint64_t{0});
    EXPECT_EQ(decoder->info.maxRenderFrames, 0u);
    EXPECT_EQ(std::u16string(decoder->link.songPath), song_.u16string());
    EXPECT_EQ(RenderBytes(*decoder, 10).size(), 40u);
}

}  // namespace
}  // namespace velmidi::renderer
