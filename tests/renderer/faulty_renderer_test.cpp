// Renderers that misbehave: whatever they do, the plug-in neither crashes nor
// hangs, and leaves no process, descriptor, named object or zombie behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/test_seam.h"
#include "renderer_harness.h"
#include "support/faulty_streams.h"
#include "support/repeated_answers.h"

namespace velmidi::renderer {
namespace {

using testing::BlockAnswers;
using testing::Census;
using testing::DecoderPtr;
using testing::RenderBytes;

class FaultyRenderer : public testing::LeakCheckedTest {
protected:
    void SetUp() override
    {
        // Nothing here should ever need the prompt; if it comes, it says Yes.
        platform::test::SetPromptSeam({true, platform::kIdYes, 0});
        platform::test::ResetPromptHistory();
        LeakCheckedTest::SetUp();
        song_ = folder_.WriteFile("song.mid", {0});
    }
    void TearDown() override
    {
        LeakCheckedTest::TearDown();
        EXPECT_EQ(platform::test::GetPromptHistory().shown, 0u);
    }

    DecoderPtr Launch(const std::string& fault, std::uint32_t startMs = 0xFFFFFFFFu)
    {
        return testing::LaunchDecoder(testing::SettingsFor(testing::FaultyRenderer(folder_, fault)), song_,
                                      startMs);
    }

    // The stream pulled as the table's row says, until it ends.
    std::vector<std::uint8_t> PullStream(VelmidiSinglePortDecoder& decoder, testing::Pull pull) const
    {
        if (pull == testing::Pull::AtOnce) return RenderBytes(decoder, testing::kPatternBytes);
        std::vector<std::uint8_t> stream;
        for (std::uintmax_t answers = 1; answers < 1000; ++answers) {
            if (pull == testing::Pull::InBlocksOnAnswer &&
                !testing::WaitForRepeatedAnswers(folder_.Path(), 1, answers)) {
                ADD_FAILURE() << "no repeated answer " << answers;
                break;
            }
            const std::vector<std::uint8_t> piece = RenderBytes(decoder, testing::kBlockFrames);
            stream.insert(stream.end(), piece.begin(), piece.end());
            if (piece.size() < testing::kBlockFrames * 4) break;
        }
        return stream;
    }

    testing::ScratchFolder folder_;
    std::filesystem::path song_;
};

TEST_F(FaultyRenderer, CensusSeesARunningRenderer)
{
    // The census the other cases compare would catch what a running link holds.
    if (!testing::CensusAvailable()) GTEST_SKIP() << "no /proc to count from";
    DecoderPtr decoder = Launch("pattern");
    ASSERT_NE(decoder, nullptr);
    const Census running = testing::TakeCensus();
    EXPECT_EQ(running.children, before_.children + 1);
    EXPECT_GT(running.descriptors, before_.descriptors);
}

TEST_F(FaultyRenderer, LaunchFailsAndClosesEverything)
{
    struct Case {
        const char* name;
        const char* fault;
        bool posixOnly;  // a view as small as the mapping, or a mapping as POSIX publishes it
    };
    const Case cases[] = {
        {"exits before answering", "exit_at_once", false},
        {"offers no usable sample width", "bad_format", false},
        {"is not playing after the format", "not_playing", false},
        {"makes no mapping", "no_mapping", false},
        {"maps less than the header", "small_view", true},
        {"publishes an ordinary file as its mapping", "unsealed", true},
    };
    // Windows maps whole pages, so no view there is smaller than the header,
    // and its sections are never files a renderer could swap in.
    const bool posix = platform::PathSeparator() == u'/';
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.posixOnly && !posix) continue;
        DecoderPtr decoder(new VelmidiSinglePortDecoder());
        const std::filesystem::path renderer = testing::FaultyRenderer(folder_, c.fault);
        EXPECT_EQ(decoder->Launch(testing::SettingsFor(renderer), nullptr, song_.u16string().c_str(), 0), 0u);
        mox::SoundInfo cleared = {};
        cleared.size = 100;
        EXPECT_EQ(std::memcmp(&decoder->info, &cleared, sizeof cleared), 0);
        EXPECT_EQ(decoder->link.processInfo.process.Get(), nullptr);
        EXPECT_EQ(decoder->link.answerEvent.Get(), nullptr);
        EXPECT_EQ(decoder->link.requestEvent.Get(), nullptr);
        EXPECT_EQ(decoder->link.mappingHandle.Get(), nullptr);
        EXPECT_EQ(decoder->link.sharedBlock, nullptr);
        EXPECT_EQ(decoder->link.songPath[0], 0);  // so the song is not deleted
    }
    EXPECT_TRUE(std::filesystem::exists(song_));
}

TEST_F(FaultyRenderer, ARendererThatCannotBeReachedAfterItsStartIsEndedAtOnce)
{
    // It answers the start-up and then offers nothing to talk through, so it
    // cannot be told to stop; it would stay for as long as this process does.
    const std::uint64_t start = platform::PerfCounter();
    DecoderPtr decoder = Launch("unreachable");
    const std::uint64_t elapsedMs = (platform::PerfCounter() - start) * 1000 / platform::PerfFrequency();
    EXPECT_EQ(decoder, nullptr);
    // Well before the watchdog would have asked about it; the census in
    // TearDown shows it is gone and reaped.
    EXPECT_LT(elapsedMs, kAnswerTimeoutMs);
}

TEST_F(FaultyRenderer, ProgramThatCannotStartFailsTheLaunch)
{
    DecoderPtr decoder = testing::LaunchDecoder(testing::SettingsFor(folder_.Path() / "missing.exe"), song_);
    EXPECT_EQ(decoder, nullptr);
}

TEST_F(FaultyRenderer, CrashMidSongEndsTheStreamWithWhatCame)
{
    DecoderPtr decoder = Launch("crash-3");
    ASSERT_NE(decoder, nullptr);
    // Blocks of 10000, 0 and 4000 bytes come, then the renderer dies.
    EXPECT_EQ(RenderBytes(*decoder, 100000).size(), 14000u);
    EXPECT_EQ(decoder->link.positionFrames, 3500u);
    EXPECT_EQ(RenderBytes(*decoder, 100).size(), 0u);
    EXPECT_EQ(decoder->Seek(0, 0), 0u);  // the restart finds nobody to answer
    EXPECT_EQ(RenderBytes(*decoder, 100).size(), 0u);
}

TEST_F(FaultyRenderer, BlockOutsideTheViewEndsTheStream)
{
    struct Case {
        const char* name;
        const char* fault;
    };
    const Case cases[] = {
        {"block runs past the view", "bad_offset-1"},
        {"offset plus length wraps 32 bits", "bad_offset-2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecoderPtr decoder = Launch(c.fault);
        ASSERT_NE(decoder, nullptr);
        // The first block (10000 bytes) is good, the second is not read.
        EXPECT_EQ(RenderBytes(*decoder, 5000).size(), 10000u);
        EXPECT_EQ(BlockAnswers(decoder->link), 2u);
        EXPECT_EQ(RenderBytes(*decoder, 5000).size(), 0u);
        EXPECT_EQ(BlockAnswers(decoder->link), 2u);  // not asked again
        EXPECT_EQ(decoder->link.positionFrames, 2500u);
    }
}

TEST_F(FaultyRenderer, WithoutAUsableSlotSeekReportsZeroAndStaysStopped)
{
    struct Case {
        const char* name;
        const char* fault;
    };
    const Case cases[] = {
        {"no slot", "no_slot"},
        {"slot runs past the view", "bad_slot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecoderPtr decoder = Launch(c.fault);
        ASSERT_NE(decoder, nullptr);
        ASSERT_EQ(RenderBytes(*decoder, 1000).size(), 4000u);
        EXPECT_EQ(decoder->Seek(10, 0), 0u);
        EXPECT_EQ(testing::Restarts(decoder->link), 0u);
        // The stopped renderer is asked nothing more: the rest of the block, then 0.
        EXPECT_EQ(RenderBytes(*decoder, 5000).size(), 6000u);
        EXPECT_EQ(RenderBytes(*decoder, 5000).size(), 0u);
        EXPECT_EQ(decoder->link.positionFrames, 1000u + 1500u);
    }
}

TEST_F(FaultyRenderer, WhatAMisbehavingRendererDeliversComesThroughExactly)
{
    const bool posix = platform::PathSeparator() == u'/';
    for (const testing::FaultyStream& c : testing::kFaultyStreams) {
        SCOPED_TRACE(c.name);
        if (c.posixOnly && !posix) continue;
        // Windows starts a renderer without a console of its own; the rule is POSIX's.
        if (posix) ::testing::internal::CaptureStdout();
        std::vector<std::uint8_t> stream;
        {
            DecoderPtr decoder = Launch(c.fault);
            if (decoder != nullptr) {
                EXPECT_EQ(decoder->link.extension != nullptr, c.numbered);
                stream = PullStream(*decoder, c.pull);
                EXPECT_EQ(RenderBytes(*decoder, 100).size(), 0u);  // the stream has ended
                if (c.numbered) {
                    EXPECT_EQ(BlockAnswers(decoder->link), (c.patternBytes + 8191) / 8192);
                }
            }
        }
        if (posix) {
            const std::string printed = ::testing::internal::GetCapturedStdout();
            EXPECT_EQ(printed.find("junk"), std::string::npos) << printed;
        }
        ASSERT_EQ(stream.size(), c.patternBytes);
        for (std::size_t i = 0; i < stream.size(); ++i)
            ASSERT_EQ(stream[i], testing::PatternByte(i)) << "stream byte " << i;
    }
}

TEST_F(FaultyRenderer, ARendererWithoutTheExtensionIsNeverAskedToSeek)
{
    // It offers nothing in its bytes: the exact seek is refused and moves
    // nothing, and Seek forward stays the position query it always was.
    DecoderPtr decoder = Launch("pattern");
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->link.extension, nullptr);
    ASSERT_EQ(RenderBytes(*decoder, 1000).size(), 4000u);
    std::uint64_t reached = 12345;
    EXPECT_EQ(decoder->MoveTo(500, &reached), mox::E_NOTIMPL);
    EXPECT_EQ(reached, 12345u);
    EXPECT_EQ(decoder->Seek(5000, 0), 1000u);
    EXPECT_EQ(testing::Restarts(decoder->link), 0u);
    EXPECT_EQ(BlockAnswers(decoder->link), 1u);
    const std::vector<std::uint8_t> rest = RenderBytes(*decoder, 100000);
    ASSERT_EQ(rest.size(), 300000u - 4000u);
    for (std::size_t i = 0; i < rest.size(); ++i) ASSERT_EQ(rest[i], (i + 4000) % 251) << "stream byte " << i;
}

}  // namespace
}  // namespace velmidi::renderer
