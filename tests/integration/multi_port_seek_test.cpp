// Seek on a split song whose ports end at different times, through the loaded
// plug-in and the renderer program: a backward Seek starts every port again,
// and the position is the stream's own, whichever port ended first.
#include "integration/open_fixture.h"
#include "integration/timed_song.h"

namespace velmidi::testing {
namespace {

constexpr std::uint32_t kFirstNoteMs = 400;

// Port 0 plays a changing note every 250 ms up to 12 s; port 1 plays from
// 500 ms and has ended by 2 s.
Bytes PortsEndingApartSong()
{
    std::vector<TimedEvent> long0 = {{0, Program(0, 16)}};
    for (std::uint32_t ms = kFirstNoteMs, k = 0; ms < 12000; ms += 250, ++k) {
        const auto key = static_cast<std::uint8_t>(55 + k % 12);
        long0.push_back({ms, NoteOn(0, key, 100)});
        long0.push_back({ms + 200, NoteOff(0, key)});
    }
    std::vector<TimedEvent> short1 = {{0, Program(0, 80)}};
    for (std::uint32_t ms = 500; ms < 2000; ms += 300) {
        short1.push_back({ms, NoteOn(0, 72, 90)});
        short1.push_back({ms + 150, NoteOff(0, 72)});
    }
    return SongOf({PortTrack(0, long0), PortTrack(1, short1)});
}

// Exactly frames frames, in pieces the mix takes; fewer only if the stream ends.
std::vector<double> RenderFrames(mox::IMoxDecoder* decoder, std::uint32_t frames)
{
    std::vector<double> out(2 * std::size_t{frames});
    std::uint32_t done = 0;
    while (done < frames) {
        const std::uint32_t piece = std::min<std::uint32_t>(2048, frames - done);
        const std::uint32_t got = decoder->Render(out.data() + 2 * std::size_t{done}, piece);
        done += got;
        if (got < piece) break;
    }
    out.resize(2 * std::size_t{done});
    return out;
}

struct SeekCase {
    const char* name;
    std::int64_t skipSilence;
    std::uint32_t streamStartMs;  // the song time of the stream's first frame
    std::uint32_t seekToMs;
};

using MultiPortSeek = OpenFixture;

TEST_F(MultiPortSeek, ABackwardSeekAfterAPortEndedPlaysAsAStraightRenderFromItsResult)
{
    const SeekCase cases[] = {
        {"lead-in played, back to 6 s", 0, 0, 6000},
        {"lead-in skipped, back to 6 s", 1, kFirstNoteMs, 6000},
        {"lead-in skipped, back by less than the lead-in", 1, kFirstNoteMs, 8000 - kFirstNoteMs / 2},
    };
    const Bytes song = PortsEndingApartSong();
    Set("MultiportMode", 0);
    for (const SeekCase& c : cases) {
        SCOPED_TRACE(c.name);
        Set("SkipSilence", c.skipSilence);
        auto file = Song(song);
        mox::IMoxDecoder* decoder = nullptr;
        ASSERT_EQ(Open(*file, &decoder), 1u);
        ASSERT_EQ(InfoOf(decoder).bitsPerSample, -64);
        const std::uint64_t at8s = FramesAt(8000);
        ASSERT_EQ(RenderFrames(decoder, FramesAt(8000) - FramesAt(c.streamStartMs)).size(),
                  2 * std::size_t{FramesAt(8000) - FramesAt(c.streamStartMs)});
        // Port 1 ended long ago; the position is still the stream's.
        EXPECT_EQ(decoder->Seek(at8s, 0), at8s);
        EXPECT_EQ(decoder->Seek(at8s + FramesAt(1000), 0), at8s);

        const std::uint64_t position = decoder->Seek(FramesAt(c.seekToMs), 0);
        EXPECT_EQ(position, FramesAt(c.streamStartMs));
        const std::vector<double> after = RenderFrames(decoder, FramesAt(4000));
        decoder->Release();

        // A fresh stream, brought to the same position, is the reference.
        auto fresh = Song(song, "fresh.mid");
        mox::IMoxDecoder* straight = nullptr;
        ASSERT_EQ(Open(*fresh, &straight), 1u);
        ASSERT_GE(position, FramesAt(c.streamStartMs));
        RenderFrames(straight, static_cast<std::uint32_t>(position - FramesAt(c.streamStartMs)));
        const std::vector<double> want = RenderFrames(straight, FramesAt(4000));
        straight->Release();
        ASSERT_EQ(after.size(), want.size());
        EXPECT_TRUE(after == want);
        EXPECT_GT(FirstSound(want), 0);  // both ports sounded in what was compared
    }
}

}  // namespace
}  // namespace velmidi::testing
