// The exact seek, through the loaded plug-in and the renderer program on its
// tone engine: on the direct and the split path, with the lead-in played or
// skipped, a move to any frame lands on it and sounds from there as the song
// played straight through sounds.
#include "integration/open_fixture.h"
#include "integration/timed_song.h"
#include "mox/velmidi.h"

namespace velmidi::testing {
namespace {

constexpr std::uint32_t kFirstNoteMs = 400;

// Organ notes, whose release has died away 450 ms after their note-off;
// port 0: 400-600, 900-1000, 64 held from 1500 to 2900, 3500-3700. heldFromMs moves the held note's start
// (the reference for a move into it). With two ports, port 1 plays 450-500, changes its program 10 ms before
// 3400 and plays 3600-3800.
Bytes SeekSong(bool twoPorts, std::uint32_t heldFromMs = 1500)
{
    std::vector<TimedEvent> port0 = {
        {0, Program(0, 16)},      {400, NoteOn(0, 60, 100)},  {600, NoteOff(0, 60)},
        {900, NoteOn(0, 62, 90)}, {1000, NoteOff(0, 62)},     {heldFromMs, NoteOn(0, 64, 77)},
        {2900, NoteOff(0, 64)},   {3500, NoteOn(0, 67, 100)}, {3700, NoteOff(0, 67)}};
    if (!twoPorts) {
        port0.insert(port0.begin(), {0, SysEx(GmSystemOnMessage())});
        return SongOf({PortTrack(0, port0)});
    }
    std::vector<TimedEvent> port1 = {{0, Program(0, 80)},       {450, NoteOn(0, 72, 90)},
                                     {500, NoteOff(0, 72)},     {3390, Program(0, 24)},
                                     {3600, NoteOn(0, 72, 90)}, {3800, NoteOff(0, 72)}};
    return SongOf({PortTrack(0, port0), PortTrack(1, port1)});
}

struct PathCase {
    const char* name;
    bool twoPorts;
    std::int32_t skipSilence;
};

struct MoveCase {
    const char* name;
    std::uint32_t playFirstMs;  // song time played before the move
    std::uint32_t targetMs;
    std::uint32_t reachedMs;  // where the stream must be afterwards
    bool intoHeldNote;        // compared with the song whose held note starts at the target
};

class ExactSeek : public OpenFixture {
protected:
    mox::IMoxDecoder* OpenSong(const Bytes& song, const char* name)
    {
        files_.push_back(Song(song, name));
        mox::IMoxDecoder* decoder = nullptr;
        EXPECT_EQ(Open(*files_.back(), &decoder), 1u);
        return decoder;
    }
    std::vector<std::unique_ptr<host::SongFile>> files_;
};

TEST_F(ExactSeek, AMoveLandsOnItsFrameAndSoundsAsTheSongPlayedOn)
{
    const PathCase paths[] = {
        {"direct, lead-in played", false, 0},
        {"direct, lead-in skipped", false, 1},
        {"split, lead-in played", true, 0},
        {"split, lead-in skipped", true, 1},
    };
    Set("MultiportMode", 0);
    for (const PathCase& p : paths) {
        SCOPED_TRACE(p.name);
        Set("SkipSilence", p.skipSilence);
        const std::uint32_t startMs = p.skipSilence != 0 ? kFirstNoteMs : 0;
        const MoveCase moves[] = {
            {"forward into a rest", 0, 1450, 1450, false},
            {"forward past a program change", 0, 3400, 3400, false},
            {"back into a rest", 3500, 1450, 1450, false},
            {"into the lead-in", 1000, 200, p.skipSilence != 0 ? kFirstNoteMs : 200, false},
            {"into a held note", 0, 2000, 2000, true},
        };
        for (const MoveCase& m : moves) {
            SCOPED_TRACE(m.name);
            mox::IMoxDecoder* decoder = OpenSong(SeekSong(p.twoPorts), "song.mid");
            ASSERT_NE(decoder, nullptr);
            RenderAll(decoder, FramesAt(m.playFirstMs) - std::min(FramesAt(m.playFirstMs), FramesAt(startMs)),
                      2048);
            std::uint64_t reached = 0;
            ASSERT_EQ(MoveTo(decoder, FramesAt(m.targetMs), &reached), mox::S_OK);
            EXPECT_EQ(reached, FramesAt(m.reachedMs));
            EXPECT_EQ(decoder->Seek(~std::uint64_t{0}, 0), reached);  // the stream's own count agrees
            const std::vector<double> got = RenderAll(decoder, FramesAt(10000), 2048);
            decoder->Release();

            mox::IMoxDecoder* straight =
                OpenSong(SeekSong(p.twoPorts, m.intoHeldNote ? m.targetMs : 1500), "straight.mid");
            ASSERT_NE(straight, nullptr);
            RenderAll(straight, static_cast<std::uint32_t>(reached - FramesAt(startMs)), 2048);
            const std::vector<double> want = RenderAll(straight, FramesAt(10000), 2048);
            straight->Release();
            ASSERT_GT(FirstSound(want), -1);
            std::size_t same = 0;
            while (same < got.size() && same < want.size() && got[same] == want[same]) ++same;
            // The release tail after the last event ends at a check made
            // every 256 frames of the renderer's blocks, whose grid a move
            // shifts: the streams may end up to that much apart, in silence.
            const std::size_t common = std::min(got.size(), want.size());
            EXPECT_EQ(same, common) << "samples alike before the first difference";
            EXPECT_LT(std::max(got.size(), want.size()) - common, 2u * 256u);
        }
    }
}

TEST_F(ExactSeek, ATargetPastTheEndGivesTheEnd)
{
    Set("MultiportMode", 0);
    for (const bool twoPorts : {false, true}) {
        SCOPED_TRACE(twoPorts ? "split" : "direct");
        mox::IMoxDecoder* decoder = OpenSong(SeekSong(twoPorts), "song.mid");
        ASSERT_NE(decoder, nullptr);
        std::uint64_t reached = 0;
        ASSERT_EQ(MoveTo(decoder, FramesAt(600000), &reached), mox::S_OK);
        // The song's last event, at 3800 ms (two ports) or 3700 ms; not later.
        EXPECT_EQ(reached, FramesAt(twoPorts ? 3800 : 3700));
        // Only the release of what was let go there follows.
        EXPECT_LT(RenderAll(decoder, FramesAt(10000), 2048).size(), 2u * FramesAt(5000));
        decoder->Release();
    }
}

}  // namespace
}  // namespace velmidi::testing
