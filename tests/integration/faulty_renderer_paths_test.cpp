// Renderers that misbehave, through the loaded plug-in on both of its paths:
// the song played directly, and split into two ports mixed by the plug-in.
// Whatever they do, the stream holds exactly what they delivered, and
// nothing is left behind.
#include <cstring>
#include <string>

#include "integration/open_fixture.h"
#include "integration/timed_song.h"
#include "support/process_census.h"
#include "support/program_link.h"
#include "support/repeated_answers.h"

namespace velmidi::testing {
namespace {

constexpr std::uint32_t kPatternBytes = 300000;  // the faulty renderer's counting pattern

struct PathCase {
    const char* name;
    Bytes song;
    std::size_t renderers;
};

std::vector<PathCase> BothPaths()
{
    // Notes from the first millisecond on, so that no leading silence is owed.
    std::vector<TimedEvent> withReset = OrganNote(0, 700);
    withReset.insert(withReset.begin(), {0, SysEx(GmSystemOnMessage())});
    return {
        {"direct path", SongOf({PortTrack(0, withReset)}), 1},
        {"split into two ports",
         SongOf({PortTrack(0, OrganNote(0, 600)), PortTrack(1, OrganNote(0, 700, 62))}), 2},
    };
}

// Sample s of the pattern as the decoder hands it on (16-bit, scaled as the
// mix scales it), added up over the renderers that each deliver it.
double PatternSample(std::size_t s, std::size_t renderers)
{
    const std::uint8_t low = (2 * s) % 251;
    const std::uint8_t high = (2 * s + 1) % 251;
    const auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
    return static_cast<double>(renderers) * (value / 32768.0);
}

class FaultyRendererPaths : public OpenFixture {
protected:
    void SetUp() override
    {
        OpenFixture::SetUp();
        Set(u"MultiportMode", 0);
    }

    void UseFault(const std::string& fault)
    {
        UseRenderer(LinkProgram(VELMIDI_FAULTY_RENDERER, root_ / (fault + ".exe")));
    }

    // Where the renderers' files lie: the song's folder, or the temporary one.
    std::filesystem::path SongFolder(const PathCase& c) const
    {
        return c.renderers == 1 ? root_ / "songs" : Tmp();
    }

    void ExpectNothingLeft(const Census& before, FakeFile& file)
    {
        const Census after = TakeCensus();
        EXPECT_EQ(after, before) << "before: " << Describe(before) << "\nafter:  " << Describe(after);
        EXPECT_TRUE(TempFiles().empty());
        EXPECT_EQ(file.RefCount(), 1);
    }
};

TEST_F(FaultyRendererPaths, AMappingCutUnderTheViewEndsTheStream)
{
    for (const char* fault : {"truncate-0", "truncate-4096"}) {
        UseFault(fault);
        for (const PathCase& c : BothPaths()) {
            SCOPED_TRACE(std::string(fault) + ", " + c.name);
            auto file = Song(c.song);
            const Census before = TakeCensus();
            mox::IMoxDecoder* decoder = nullptr;
            ASSERT_EQ(Open(*file, &decoder), 1u);
            ASSERT_NE(decoder, nullptr);
            // Blocks of 10000, 0, 4000, 1 and 7000 bytes, then the cut: 5250 whole frames.
            const std::vector<double> stream = RenderAll(decoder, kPatternBytes);
            decoder->Release();
            ASSERT_EQ(stream.size(), 2u * 5250u);
            for (std::size_t s = 0; s < stream.size(); ++s)
                ASSERT_EQ(stream[s], PatternSample(s, c.renderers)) << "sample " << s;
            ExpectNothingLeft(before, *file);
        }
    }
}

TEST_F(FaultyRendererPaths, AMappingThatCouldShrinkFailsTheOpen)
{
    UseFault("unsealed");
    for (const PathCase& c : BothPaths()) {
        SCOPED_TRACE(c.name);
        auto file = Song(c.song);
        const Census before = TakeCensus();
        mox::IMoxDecoder* decoder = nullptr;
        EXPECT_EQ(Open(*file, &decoder), 0u);
        EXPECT_EQ(decoder, nullptr);
        ExpectNothingLeft(before, *file);
    }
}

TEST_F(FaultyRendererPaths, WhatRenderersPrintNeverReachesOurStdout)
{
    UseFault("stdout_junk");
    for (const PathCase& c : BothPaths()) {
        SCOPED_TRACE(c.name);
        auto file = Song(c.song);
        const Census before = TakeCensus();
        ::testing::internal::CaptureStdout();
        std::size_t samples = 0;
        mox::IMoxDecoder* decoder = nullptr;
        if (Open(*file, &decoder) == 1 && decoder != nullptr) {
            samples = RenderAll(decoder, kPatternBytes).size();
            decoder->Release();
        }
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(samples, kPatternBytes / 2);  // the renderers ran and answered
        EXPECT_EQ(printed.find("junk"), std::string::npos) << printed;
        ExpectNothingLeft(before, *file);
    }
}

TEST_F(FaultyRendererPaths, AnAnswerGivenTwiceCountsForItsRequestAlone)
{
    UseFault("answer_twice");
    for (const PathCase& c : BothPaths()) {
        SCOPED_TRACE(c.name);
        auto file = Song(c.song);
        const Census before = TakeCensus();
        mox::IMoxDecoder* decoder = nullptr;
        ASSERT_EQ(Open(*file, &decoder), 1u);
        ASSERT_NE(decoder, nullptr);
        // One request per renderer and Render, sent while each renderer's
        // second answer to the one before is pending: 2048 frames are one of
        // its blocks.
        std::vector<double> stream;
        for (std::uintmax_t answers = 1; answers < 100; ++answers) {
            ASSERT_TRUE(WaitForRepeatedAnswers(SongFolder(c), c.renderers, answers));
            const std::vector<double> piece = RenderAll(decoder, 2048);
            stream.insert(stream.end(), piece.begin(), piece.end());
            if (piece.size() < 2 * 2048) break;
        }
        decoder->Release();
        ASSERT_EQ(stream.size(), kPatternBytes / 2);
        for (std::size_t s = 0; s < stream.size(); ++s)
            ASSERT_EQ(stream[s], PatternSample(s, c.renderers)) << "sample " << s;
        for (const auto& entry : std::filesystem::directory_iterator(SongFolder(c)))
            if (entry.path().extension() == ".answered") std::filesystem::remove(entry.path());
        ExpectNothingLeft(before, *file);
    }
}

TEST_F(FaultyRendererPaths, AnswersNumberedForTheRequestBeforeAreRefused)
{
    // Each renderer numbers its answers and gives the previous one again
    // while every block request waits: the stream is exactly its PCM.
    UseFault("stale_answers");
    for (const PathCase& c : BothPaths()) {
        SCOPED_TRACE(c.name);
        auto file = Song(c.song);
        const Census before = TakeCensus();
        mox::IMoxDecoder* decoder = nullptr;
        ASSERT_EQ(Open(*file, &decoder), 1u);
        ASSERT_NE(decoder, nullptr);
        std::vector<double> stream;
        for (;;) {
            const std::vector<double> piece = RenderAll(decoder, 2048);
            stream.insert(stream.end(), piece.begin(), piece.end());
            if (piece.size() < 2 * 2048) break;
        }
        decoder->Release();
        ASSERT_EQ(stream.size(), kPatternBytes / 2);
        for (std::size_t s = 0; s < stream.size(); ++s)
            ASSERT_EQ(stream[s], PatternSample(s, c.renderers)) << "sample " << s;
        ExpectNothingLeft(before, *file);
    }
}

}  // namespace
}  // namespace velmidi::testing
