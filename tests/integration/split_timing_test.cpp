// Across ports the mix keeps the song's timing: every port's first note lands
// at its own song time, with the lead-in played or skipped, and a backward
// Seek starts all ports again together.
#include "integration/open_fixture.h"

namespace velmidi::testing {
namespace {

// Port 1 sounds first (400 ms), port 0 later (1500 ms); each note is short
// enough to have died away well before the next one starts.
Bytes StaggeredSong()
{
    auto track = [](std::uint8_t port, std::uint32_t onMs) {
        return Concat({Delta(0), Port(port), Delta(0), Program(0, 16), Delta(onMs), NoteOn(0, 72, 100),
                       Delta(50), NoteOff(0, 72), Delta(0), EndOfTrack()});
    };
    SmfBuilder smf(1, 1000);
    smf.Track({Delta(0), Tempo(1000000), Delta(0), EndOfTrack()});
    smf.Track(track(0, 1500));
    smf.Track(track(1, 400));
    return smf.Build();
}

constexpr long kAttackSlack = 45;  // frames from a note-on to its first non-zero sample

struct TimingCase {
    const char* name;
    std::int64_t skipSilence;
    std::int32_t mode;
    const char* renderer;
    std::uint32_t streamStartMs;  // the song time of the stream's first frame
};

using SplitTiming = OpenFixture;

TEST_F(SplitTiming, EveryPortsFirstNoteLandsAtItsSongTime)
{
    const TimingCase cases[] = {
        {"split, lead-in played", 0, 0, "TimidiCP.exe", 0},
        {"split, lead-in skipped", 1, 0, "TimidiCP.exe", 400},
        {"one renderer, lead-in played", 0, 1, "TimidiS4.exe", 0},
        {"one renderer, lead-in skipped", 1, 1, "TimidiS4.exe", 400},
    };
    for (const TimingCase& c : cases) {
        SCOPED_TRACE(c.name);
        UseRenderer(BinDir() / c.renderer);
        Set("MultiportMode", c.mode);
        Set("SkipSilence", c.skipSilence);
        auto file = Song(StaggeredSong());
        mox::IMoxDecoder* decoder = nullptr;
        ASSERT_EQ(Open(*file, &decoder), 1u);
        const std::vector<double> pcm = RenderAll(decoder, FramesAt(2500));
        const long first = FirstSound(pcm);
        const long want1 = static_cast<long>(FramesAt(400) - FramesAt(c.streamStartMs));
        EXPECT_GE(first, want1);
        EXPECT_LT(first, want1 + kAttackSlack);
        // Silence between the notes, then port 0's note exactly 1100 ms later.
        const long second = FirstSound(pcm, FramesAt(1400 - c.streamStartMs));
        EXPECT_EQ(second - first, static_cast<long>(FramesAt(1500) - FramesAt(400)));
        decoder->Release();
        EXPECT_TRUE(TempFiles().empty());
    }
}

struct SeekCase {
    const char* name;
    std::int64_t skipSilence;
    std::uint32_t streamStartMs;
};

TEST_F(SplitTiming, ABackwardSeekRestartsEveryPortFromTheSongsStart)
{
    const SeekCase cases[] = {{"lead-in played", 0, 0}, {"lead-in skipped", 1, 400}};
    Set("MultiportMode", 0);
    for (const SeekCase& c : cases) {
        SCOPED_TRACE(c.name);
        Set("SkipSilence", c.skipSilence);
        auto file = Song(StaggeredSong());
        mox::IMoxDecoder* decoder = nullptr;
        ASSERT_EQ(Open(*file, &decoder), 1u);
        ASSERT_EQ(InfoOf(decoder).bitsPerSample, -64);
        const std::vector<double> before = RenderAll(decoder, FramesAt(5000));
        EXPECT_GT(FirstSound(before, FramesAt(1400 - c.streamStartMs)), 0);  // both notes played
        // A forward Seek changes nothing: the ended stream stays ended.
        decoder->Seek(~std::uint64_t{0}, 0);
        double scratch[2 * 16];
        EXPECT_EQ(decoder->Render(scratch, 16), 0u);
        EXPECT_EQ(decoder->Seek(0, 0), FramesAt(c.streamStartMs));  // positions count from the song start
        const std::vector<double> after = RenderAll(decoder, FramesAt(5000));
        EXPECT_EQ(after.size(), before.size());
        EXPECT_TRUE(after == before);
        decoder->Release();
    }
}

}  // namespace
}  // namespace velmidi::testing
