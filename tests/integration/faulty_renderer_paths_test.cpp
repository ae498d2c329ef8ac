// Renderers that misbehave, through the loaded plug-in on both of its paths:
// the song played directly, and split into two ports mixed by the plug-in.
// Whatever they do, the stream holds exactly what they delivered, and
// nothing is left behind.
#include <cstring>
#include <string>

#include "integration/open_fixture.h"
#include "integration/timed_song.h"
#include "support/faulty_streams.h"
#include "support/process_census.h"
#include "support/program_link.h"
#include "support/repeated_answers.h"

namespace velmidi::testing {
namespace {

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

class FaultyRendererPaths : public OpenFixture {
protected:
    void SetUp() override
    {
        OpenFixture::SetUp();
        Set("MultiportMode", 0);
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

    // The stream pulled as the table's row says, until it ends.
    std::vector<double> PullStream(mox::IMoxDecoder* decoder, const PathCase& c, testing::Pull pull)
    {
        if (pull == testing::Pull::AtOnce) return RenderAll(decoder, kPatternBytes);
        // One request per renderer and Render: a block of each.
        std::vector<double> stream;
        for (std::uintmax_t answers = 1; answers < 1000; ++answers) {
            if (pull == testing::Pull::InBlocksOnAnswer &&
                !WaitForRepeatedAnswers(SongFolder(c), c.renderers, answers)) {
                ADD_FAILURE() << "no repeated answer " << answers;
                break;
            }
            const std::vector<double> piece = RenderAll(decoder, kBlockFrames);
            stream.insert(stream.end(), piece.begin(), piece.end());
            if (piece.size() < 2 * kBlockFrames) break;
        }
        for (const auto& entry : std::filesystem::directory_iterator(SongFolder(c)))
            if (entry.path().extension() == ".answered") std::filesystem::remove(entry.path());
        return stream;
    }

    void ExpectNothingLeft(const Census& before, mox::IMoxFile& file)
    {
        const Census after = TakeCensus();
        EXPECT_EQ(after, before) << "before: " << Describe(before) << "\nafter:  " << Describe(after);
        EXPECT_TRUE(TempFiles().empty());
        EXPECT_EQ(RefCount(file), 1u);
    }
};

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

TEST_F(FaultyRendererPaths, WhatMisbehavingRenderersDeliverComesThroughExactly)
{
    for (const FaultyStream& f : kFaultyStreams) {
        UseFault(f.fault);
        for (const PathCase& c : BothPaths()) {
            SCOPED_TRACE(std::string(f.name) + ", " + c.name);
            auto file = Song(c.song);
            const Census before = TakeCensus();
            ::testing::internal::CaptureStdout();
            std::vector<double> stream;
            mox::IMoxDecoder* decoder = nullptr;
            const std::uint32_t songs = Open(*file, &decoder);
            if (songs == 1 && decoder != nullptr) stream = PullStream(decoder, c, f.pull);
            if (decoder != nullptr) decoder->Release();
            const std::string printed = ::testing::internal::GetCapturedStdout();
            EXPECT_EQ(songs, 1u);
            EXPECT_EQ(printed.find("junk"), std::string::npos) << printed;
            ASSERT_EQ(stream.size(), f.patternBytes / 2);
            for (std::size_t s = 0; s < stream.size(); ++s)
                ASSERT_EQ(stream[s], PatternSample(s, c.renderers)) << "sample " << s;
            ExpectNothingLeft(before, *file);
        }
    }
}

}  // namespace
}  // namespace velmidi::testing
