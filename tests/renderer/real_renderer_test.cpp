// The single-port decoder driving the real renderer program, with its
// deterministic tone engine: launch, format, the whole stream, Seek, shutdown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/test_seam.h"
#include "renderer_harness.h"
#include "support/smf_builder.h"

namespace velmidi::renderer {
namespace {

using testing::DecoderPtr;
using testing::RenderBytes;

// This must agree with OneNoteSong, as the plug-in is told this time and does not get it from the
// test's song data. It is 22050 frames at 44100 Hz and 24000 at 48000 Hz.
constexpr std::uint32_t kFirstNoteMs = 500;

// One square-wave note from 500 ms to 1000 ms (division 96, 120 bpm).
testing::Bytes OneNoteSong()
{
    using namespace velmidi::testing;
    // A tempo of 500000 microseconds per quarter note and 96 ticks per quarter make each Delta(96)
    // last 500 ms: the first puts the note at 500 ms, the second ends it at 1000 ms.
    return SmfBuilder(0, 96)
        .Track({Delta(0), Tempo(500000), Delta(0), Program(0, 80), Delta(96), NoteOn(0, 69, 100), Delta(96),
                NoteOff(0, 69), Delta(0), EndOfTrack()})
        .Build();
}

// Index of the first frame with a non-zero sample, or -1.
long FirstSoundingFrame(const std::vector<std::uint8_t>& bytes)
{
    // Four bytes make one 16-bit stereo frame, so a first non-zero byte at 88201 means frame
    // 22050. A silent stream gives -1, which fails the callers' lower bound.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] != 0) return static_cast<long>(i / 4);
    return -1;
}

// Each test gets a fresh folder holding the song, the engine choice and the renderer under both of
// its names. Tests start decoders through Launch, or by hand where the two launch steps matter,
// and compare the bytes they deliver.
class RealRenderer : public testing::LeakCheckedTest {
protected:
    void SetUp() override
    {
        const std::filesystem::path program = testing::RealRenderer("TimidiCP.exe");
        // GTEST_SKIP returns from SetUp, and the test body is then not run.
        if (program.empty()) GTEST_SKIP() << "no renderer program in this build";
        // A renderer that stops answering ends the test instead of hanging it.
        platform::test::SetPromptSeam({true, platform::kIdYes, 0});
        LeakCheckedTest::SetUp();
        // The renderer reads its engine choice from beside itself: the tone engine, bit for bit.
        for (const char* name : {"TimidiCP.exe", "TimidiS4.exe"})
            testing::LinkProgram(program, folder_.Path() / name);
        folder_.WriteFile("velmidi-renderer.ini",
                          {'e', 'n', 'g', 'i', 'n', 'e', '=', 't', 'o', 'n', 'e', '\n'});
        song_ = folder_.WriteFile("song.mid", OneNoteSong());
    }

    // Both names lead to the same program, but the plug-in takes the renderer kind from the file
    // name. The setting of 44100 is positive, so with TimidiS4.exe a non-zero requestedRate
    // overrides it, while TimidiCP.exe stays at 44100.
    DecoderPtr Launch(std::int32_t skipSilence, const char* renderer = "TimidiCP.exe",
                      std::uint32_t requestedRate = 0)
    {
        return testing::LaunchDecoder(testing::SettingsFor(folder_.Path() / renderer, skipSilence, 44100),
                                      song_, kFirstNoteMs, requestedRate);
    }

    // Everything the decoder delivers from here to the end of the song.
    static std::vector<std::uint8_t> RenderToEnd(VelmidiSinglePortDecoder& decoder)
    {
        std::vector<std::uint8_t> all;
        for (;;) {
            std::vector<std::uint8_t> bytes = RenderBytes(decoder, 4096);
            all.insert(all.end(), bytes.begin(), bytes.end());
            // A piece shorter than asked marks the end. If the song ends exactly on a multiple of
            // 4096 frames, one more call returns nothing and ends the loop.
            if (bytes.size() < 4096u * 4) return all;
        }
    }

    testing::ScratchFolder folder_;
    // A decoder deletes this file when it is destroyed unless its link.songPath is empty, so tests
    // that play the song again clear that path first.
    std::filesystem::path song_;
};

TEST_F(RealRenderer, PlaysFromTheLeadingSilenceToTheEnd)
{
    DecoderPtr decoder = Launch(0);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->info.sampleRate, 44100u);
    EXPECT_EQ(decoder->info.bitsPerSample, 16);
    EXPECT_EQ(decoder->info.channels, 2u);
    // The 500 ms before the note are owed as silence: 22050 frames of 4 bytes, 88200 bytes in all.
    EXPECT_EQ(decoder->link.silenceBytesLeft, 22050u * 4);

    const std::vector<std::uint8_t> stream = RenderToEnd(*decoder);
    const long first = FirstSoundingFrame(stream);
    // The lower bound proves that the leading silence is complete and all zero bytes.
    EXPECT_GE(first, 22050);
    EXPECT_LT(first, 22050 + 441);                  // the note sounds within its first 10 ms
    EXPECT_GT(stream.size() / 4, 22050u + 22050u);  // the silence and the 500 ms note at least
    // The position counts the frames of silence as well as those from the renderer.
    EXPECT_EQ(decoder->link.positionFrames, stream.size() / 4);
    std::uint8_t buffer[64];
    EXPECT_EQ(decoder->Render(buffer, 16), 0u);
    // The decoder must be gone before the file is looked for, since its destructor does the
    // deleting.
    decoder.reset();
    EXPECT_FALSE(std::filesystem::exists(song_));  // a decoder without a host file owns its song
}

TEST_F(RealRenderer, SkippedSilenceLeavesTheSameStreamFromTheFirstNote)
{
    DecoderPtr withSilence = Launch(0);
    ASSERT_NE(withSilence, nullptr);
    const std::vector<std::uint8_t> whole = RenderToEnd(*withSilence);
    withSilence->link.songPath[0] = 0;  // the next decoder plays the same file
    withSilence.reset();

    DecoderPtr skipping = Launch(1);
    ASSERT_NE(skipping, nullptr);
    EXPECT_EQ(skipping->link.positionFrames, 22050u);
    const std::vector<std::uint8_t> fromNote = RenderToEnd(*skipping);
    // The stream with silence is longer by exactly 88200 bytes. Checking the size first also keeps
    // the comparison below within the bounds of the longer stream.
    ASSERT_EQ(whole.size(), 22050u * 4 + fromNote.size());
    EXPECT_TRUE(std::equal(fromNote.begin(), fromNote.end(), whole.begin() + 22050 * 4));
    // The skipping decoder started counting at 22050, so both decoders end on the same position.
    EXPECT_EQ(skipping->link.positionFrames, whole.size() / 4);
}

TEST_F(RealRenderer, BackwardSeekRestartsTheSongForwardSeekChangesNothing)
{
    DecoderPtr decoder = Launch(0);
    ASSERT_NE(decoder, nullptr);
    const std::vector<std::uint8_t> head = RenderBytes(*decoder, 30000);
    ASSERT_EQ(head.size(), 30000u * 4);

    EXPECT_EQ(decoder->Seek(30000, 0), 30000u);
    // A forward target is not reached: Seek returns the current position, 30000, and the frames
    // read next must follow on from there.
    EXPECT_EQ(decoder->Seek(40000, 0), 30000u);
    const std::vector<std::uint8_t> next = RenderBytes(*decoder, 1000);

    // A backward target is not reached either: the song restarts, Seek returns 0 rather than 100,
    // and the whole leading silence is owed again.
    EXPECT_EQ(decoder->Seek(100, 0), 0u);
    EXPECT_EQ(decoder->link.silenceBytesLeft, 22050u * 4);
    // 31000 frames cover both earlier reads, the first 30000 and the 1000 after the forward Seek.
    // The second comparison thus also proves that the forward Seek neither skipped nor repeated a
    // frame.
    const std::vector<std::uint8_t> again = RenderBytes(*decoder, 31000);
    ASSERT_EQ(again.size(), 31000u * 4);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), again.begin()));
    EXPECT_TRUE(std::equal(next.begin(), next.end(), again.begin() + 30000 * 4));
}

// Launch is split here into StartLaunch and CollectLaunch, and both renderers are started before
// the first is collected. Each decoder has its own link, so their streams must match that of a
// decoder launched in one step.
TEST_F(RealRenderer, RenderersStartedTogetherAndCollectedInTurnPlayAsLaunchedOnes)
{
    DecoderPtr launched = Launch(0);
    ASSERT_NE(launched, nullptr);
    const std::vector<std::uint8_t> want = RenderToEnd(*launched);
    launched->link.songPath[0] = 0;  // the next decoders play the same file
    launched.reset();

    const RenderSettings settings = testing::SettingsFor(folder_.Path() / "TimidiCP.exe", 0, 44100);
    // The sample rate stays 0, meaning that the host has no preference.
    mox::SoundInfo requested = {};
    requested.size = sizeof requested;
    DecoderPtr first(new VelmidiSinglePortDecoder());
    DecoderPtr second(new VelmidiSinglePortDecoder());
    ASSERT_EQ(first->StartLaunch(settings, song_.u16string().c_str()), 1u);
    ASSERT_EQ(second->StartLaunch(settings, song_.u16string().c_str()), 1u);
    ASSERT_EQ(first->CollectLaunch(settings, &requested, song_.u16string().c_str(), kFirstNoteMs), 1u);
    ASSERT_EQ(second->CollectLaunch(settings, &requested, song_.u16string().c_str(), kFirstNoteMs), 1u);
    EXPECT_EQ(first->info.bitsPerSample, 16);
    EXPECT_EQ(second->link.silenceBytesLeft, 22050u * 4);
    // The first song is rendered to its end while the second renderer waits with its stream
    // unread; the wait must not change what the second one delivers.
    EXPECT_EQ(RenderToEnd(*first), want);
    EXPECT_EQ(RenderToEnd(*second), want);
    second->link.songPath[0] = 0;  // one file, deleted once
}

TEST_F(RealRenderer, CollectingALinkThatWasNeverStartedFailsAndOpensNothing)
{
    const RenderSettings settings = testing::SettingsFor(folder_.Path() / "TimidiCP.exe", 0, 44100);
    mox::SoundInfo requested = {};
    requested.size = sizeof requested;
    // The decoder is deleted by hand so that its destructor has run before the file is checked.
    auto* decoder = new VelmidiSinglePortDecoder();
    EXPECT_EQ(decoder->CollectLaunch(settings, &requested, song_.u16string().c_str(), kFirstNoteMs), 0u);
    EXPECT_EQ(decoder->link.processInfo.process.Get(), nullptr);
    EXPECT_EQ(decoder->link.answerEvent.Get(), nullptr);
    // The empty path is what keeps the destructor from deleting the song.
    EXPECT_EQ(decoder->link.songPath[0], 0);
    delete decoder;
    EXPECT_TRUE(std::filesystem::exists(song_));  // never launched: the file is not the decoder's
}

TEST_F(RealRenderer, TimidiS4PlaysAtTheRateTheHostAsksFor)
{
    DecoderPtr decoder = Launch(0, "TimidiS4.exe", 48000);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->info.sampleRate, 48000u);
    // 30000 frames reach past the 24000 of silence at 48000 Hz, so the note's start lies inside
    // the read; the 480 frames allowed after it are 10 ms.
    const long first = FirstSoundingFrame(RenderBytes(*decoder, 30000));
    EXPECT_GE(first, 24000);
    EXPECT_LT(first, 24000 + 480);
}

}  // namespace
}  // namespace velmidi::renderer
