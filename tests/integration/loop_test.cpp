// Looped game songs through the loaded plug-in and the renderer program on
// its tone engine: every way of marking the loop, on the direct and the split
// path, played N times and faded out.
#include <algorithm>
#include <cmath>

#include "integration/open_fixture.h"
#include "integration/timed_song.h"
#include "mox/velmidi.h"
#include "support/test_songs.h"

namespace velmidi::testing {
namespace {

enum class Mark { Markers, Cc110Cc111, Emidi, Cc111 };

// A 2 s intro and a 2 s body; the body's notes have died away before it
// ends, so each pass sounds alone. The body changes the program after its
// last note.
std::vector<TimedEvent> LoopedPart(Mark mark, std::uint8_t key)
{
    std::vector<TimedEvent> events = {
        {0, Program(0, 16)}, {500, NoteOn(0, key, 100)}, {1500, NoteOff(0, key)}};
    switch (mark) {
        case Mark::Markers:
            events.push_back({2000, Text(0x06, "loopStart")});
            break;
        case Mark::Cc110Cc111:
            events.push_back({2000, Control(0, 110, 0)});
            break;
        case Mark::Emidi:
            events.push_back({2000, Control(0, 116, 0)});
            break;
        case Mark::Cc111:
            events.push_back({2000, Control(0, 111, 0)});
            break;
    }
    const std::vector<TimedEvent> body = {{2200, NoteOn(0, key + 4, 90)},
                                          {2800, NoteOff(0, key + 4)},
                                          {2900, Program(0, 80)},
                                          {3000, NoteOn(0, key + 7, 80)},
                                          {3400, NoteOff(0, key + 7)}};
    events.insert(events.end(), body.begin(), body.end());
    switch (mark) {
        case Mark::Markers:
            events.push_back({4000, Text(0x06, "loopEnd")});
            break;
        case Mark::Cc110Cc111:
            events.push_back({4000, Control(0, 111, 0)});
            break;
        case Mark::Emidi:
            events.push_back({4000, Control(0, 117, 0)});
            break;
        case Mark::Cc111:
            events.push_back({4000, Control(0, 7, 100)});
            break;  // the song's end
    }
    if (mark != Mark::Cc111) {
        // After the loop end: never heard when the song loops.
        events.push_back({4200, NoteOn(0, key + 12, 100)});
        events.push_back({4600, NoteOff(0, key + 12)});
    }
    return events;
}

Bytes LoopedSong(Mark mark, bool twoPorts)
{
    std::vector<TimedEvent> port0 = LoopedPart(mark, 60);
    if (!twoPorts) {
        port0.insert(port0.begin(), {0, SysEx(GmSystemOnMessage())});
        return SongOf({PortTrack(0, port0)});
    }
    return SongOf({PortTrack(0, port0), PortTrack(1, LoopedPart(mark, 67))});
}

std::vector<double> Slice(const std::vector<double>& pcm, std::uint32_t fromMs, std::uint32_t toMs,
                          std::uint32_t streamStartMs)
{
    const std::size_t from = 2 * std::size_t{FramesAt(fromMs) - FramesAt(streamStartMs)};
    const std::size_t to = 2 * std::size_t{FramesAt(toMs) - FramesAt(streamStartMs)};
    if (to > pcm.size()) return {};
    return std::vector<double>(pcm.begin() + static_cast<long>(from), pcm.begin() + static_cast<long>(to));
}

class Loops : public OpenFixture {
protected:
    mox::IMoxDecoder* OpenSong(const Bytes& song)
    {
        files_.push_back(Song(song, ("song" + std::to_string(files_.size()) + ".mid").c_str()));
        mox::IMoxDecoder* decoder = nullptr;
        EXPECT_EQ(Open(*files_.back(), &decoder), 1u);
        return decoder;
    }
    std::vector<double> Play(const Bytes& song, std::uint32_t piece = 2048)
    {
        mox::IMoxDecoder* decoder = OpenSong(song);
        if (decoder == nullptr) return {};
        const std::vector<double> pcm = RenderAll(decoder, FramesAt(30000), piece);
        decoder->Release();
        return pcm;
    }
    std::vector<std::unique_ptr<host::SongFile>> files_;
};

struct PathCase {
    const char* name;
    bool twoPorts;
    std::int32_t skipSilence;
    std::uint32_t piece;  // Render size: the fade must not depend on it
};
const PathCase kPaths[] = {
    {"direct", false, 0, 2048},
    {"direct, silence skipped, odd pieces", false, 1, 1000},
    {"split", true, 0, 2048},
    {"split, silence skipped, odd pieces", true, 1, 777},
};
struct MarkCase {
    const char* name;
    Mark mark;
};
const MarkCase kMarks[] = {{"markers", Mark::Markers},
                           {"CC110 and CC111", Mark::Cc110Cc111},
                           {"EMIDI", Mark::Emidi},
                           {"CC111 alone", Mark::Cc111}};

TEST_F(Loops, ThreePassesAndASecondsFade)
{
    Set("MultiportMode", 0);
    Set("LoopCount", 3);
    Set("LoopFadeMs", 1000);
    for (const PathCase& p : kPaths) {
        SCOPED_TRACE(p.name);
        Set("SkipSilence", p.skipSilence);
        const std::uint32_t startMs = p.skipSilence != 0 ? 500 : 0;
        for (const MarkCase& m : kMarks) {
            SCOPED_TRACE(m.name);
            mox::IMoxDecoder* decoder = OpenSong(LoopedSong(m.mark, p.twoPorts));
            ASSERT_NE(decoder, nullptr);
            EXPECT_EQ(InfoOf(decoder).duration, std::uint64_t{2000 + 3 * 2000 + 1000} * 10000);
            const std::vector<double> pcm = RenderAll(decoder, FramesAt(30000), p.piece);
            decoder->Release();
            // 2 s intro, three 2 s passes, 1 s fade: the stream ends there.
            ASSERT_EQ(pcm.size(), 2 * std::size_t{FramesAt(9000) - FramesAt(startMs)});
            // The fade's end: the last frame is silence, the body before it was not.
            ASSERT_GT(FirstSound(Slice(pcm, 8000, 8500, startMs)), -1);
            EXPECT_EQ(pcm[pcm.size() - 1], 0.0);
            EXPECT_EQ(pcm[pcm.size() - 2], 0.0);
        }
    }
}

// Each later pass sounds as the one before, sample for sample, once the
// release of the body's last note, which rings on past the loop point, has
// died away: the passes are written whole, with nothing of one pass but that
// tail reaching into the next.
constexpr std::uint32_t kTailMs = 500;

// The fade is the last pass once more under a gain that only falls, to
// silence: wherever the pass sounds, faded over unfaded has no rise beyond
// what 16-bit rounding of each can make.
void ExpectFallingGain(const std::vector<double>& pass, const std::vector<double>& fade)
{
    ASSERT_LE(fade.size(), pass.size());
    double lowestUpper = 1.0;
    std::size_t compared = 0;
    for (std::size_t i = 0; i < fade.size(); ++i) {
        if (std::abs(pass[i]) < 0.01) continue;
        const double gain = fade[i] / pass[i];
        const double rounding = 1.0 / (32768.0 * std::abs(pass[i]));
        EXPECT_GE(gain, -rounding) << i;
        EXPECT_LE(gain - rounding, lowestUpper) << i;
        lowestUpper = std::min(lowestUpper, gain + rounding);
        ++compared;
    }
    EXPECT_GT(compared, std::size_t{1000});
    EXPECT_LT(lowestUpper, 0.05);
}

TEST_F(Loops, PassesRepeatBitForBitAndTheFadeOnlyFalls)
{
    Set("MultiportMode", 0);
    Set("LoopCount", 3);
    Set("LoopFadeMs", 1000);
    for (const PathCase& p : kPaths) {
        SCOPED_TRACE(p.name);
        Set("SkipSilence", p.skipSilence);
        const std::uint32_t startMs = p.skipSilence != 0 ? 500 : 0;
        for (const MarkCase& m : kMarks) {
            SCOPED_TRACE(m.name);
            const std::vector<double> pcm = Play(LoopedSong(m.mark, p.twoPorts), p.piece);
            const std::vector<double> first = Slice(pcm, 2000 + kTailMs, 4000, startMs);
            ASSERT_FALSE(first.empty());
            ASSERT_GT(FirstSound(first), -1);
            EXPECT_TRUE(first == Slice(pcm, 4000 + kTailMs, 6000, startMs));
            EXPECT_TRUE(first == Slice(pcm, 6000 + kTailMs, 8000, startMs));
            // Whole passes after the first begin alike, with the tail of the one before.
            const std::vector<double> second = Slice(pcm, 4000, 6000, startMs);
            EXPECT_TRUE(second == Slice(pcm, 6000, 8000, startMs));
            ExpectFallingGain(second, Slice(pcm, 8000, 9000, startMs));
        }
    }
}

// A host's Seek back from the fade restarts the stream, which plays as a
// straight render; the exact seek into the second pass, into the fade, and
// back from the fade to the first pass gives what a straight render gives
// there, to the fade's silent end. The exact seek brings back no tail of the
// pass before, so it is held to the straight render once that tail has died.
TEST_F(Loops, ASeekIntoALaterPassOrTheFadeSoundsAsAStraightRender)
{
    Set("MultiportMode", 0);
    Set("LoopCount", 3);
    Set("LoopFadeMs", 1000);
    struct Target {
        const char* name;
        std::uint32_t fromMs;  // where the stream is when asked
        std::uint32_t ms;
        bool exact;
    };
    const Target targets[] = {{"Seek back from the fade", 8500, 4100, false},
                              {"exact, second pass", 3000, 4100, true},
                              {"exact, fade", 3000, 8100, true},
                              {"exact, back from the fade to the first pass", 8500, 2100, true}};
    for (const PathCase& p : kPaths) {
        SCOPED_TRACE(p.name);
        Set("SkipSilence", p.skipSilence);
        const std::uint32_t startMs = p.skipSilence != 0 ? 500 : 0;
        const Bytes song = LoopedSong(Mark::Markers, p.twoPorts);
        const std::vector<double> straight = Play(song, p.piece);
        ASSERT_EQ(straight.size(), 2 * std::size_t{FramesAt(9000) - FramesAt(startMs)});
        for (const Target& t : targets) {
            SCOPED_TRACE(t.name);
            mox::IMoxDecoder* decoder = OpenSong(song);
            ASSERT_NE(decoder, nullptr);
            // The stream's own count, which Seek takes, starts where Select leaves it.
            const std::uint64_t streamStart = decoder->Seek(~std::uint64_t{0}, 0);
            const std::uint64_t target = streamStart + FramesAt(t.ms) - FramesAt(startMs);
            RenderAll(decoder, FramesAt(t.fromMs) - FramesAt(startMs), 1000);
            std::uint64_t reached = 0;
            mox::MoxStatus moved = mox::S_OK;
            if (t.exact) {
                moved = MoveTo(decoder, target, &reached);
            } else {
                reached = decoder->Seek(target, 0);
            }
            const std::vector<double> after = RenderAll(decoder, FramesAt(30000), 1000);
            decoder->Release();
            EXPECT_EQ(moved, mox::S_OK);
            EXPECT_EQ(reached, t.exact ? target : streamStart);
            if (moved != mox::S_OK || reached < streamStart) continue;
            const std::size_t from = 2 * std::size_t{reached - streamStart};
            EXPECT_EQ(after.size(), straight.size() - from);
            if (after.size() != straight.size() - from) continue;
            const std::size_t settled = t.exact ? 2 * std::size_t{FramesAt(kTailMs)} : 0;
            EXPECT_TRUE(std::equal(after.begin() + static_cast<long>(settled), after.end(),
                                   straight.begin() + static_cast<long>(from + settled)));
            EXPECT_GT(FirstSound(after, settled / 2), -1);
        }
    }
}

// A body whose one organ note has died away long before the loop's end.
Bytes EarlyQuietSong(bool twoPorts)
{
    const auto part = [](std::uint8_t key) {
        return std::vector<TimedEvent>{{0, Program(0, 16)},           {500, NoteOn(0, key, 100)},
                                       {1500, NoteOff(0, key)},       {2000, Text(0x06, "loopStart")},
                                       {2200, NoteOn(0, key, 90)},    {2500, NoteOff(0, key)},
                                       {4000, Text(0x06, "loopEnd")}, {4200, NoteOn(0, key, 90)},
                                       {4600, NoteOff(0, key)}};
    };
    std::vector<TimedEvent> port0 = part(60);
    if (!twoPorts) {
        port0.insert(port0.begin(), {0, SysEx(GmSystemOnMessage())});
        return SongOf({PortTrack(0, port0)});
    }
    return SongOf({PortTrack(0, port0), PortTrack(1, part(67))});
}

// Without a fade the stream ends where the last pass does, the length Open
// reports, although the body's last note ends well before that.
TEST_F(Loops, WithoutAFadeTheStreamLastsToTheEndOfTheLastPass)
{
    Set("MultiportMode", 0);
    Set("LoopFadeMs", 0);
    for (const std::int32_t passes : {1, 2}) {
        SCOPED_TRACE(std::to_string(passes) + " passes");
        Set("LoopCount", passes);
        for (const PathCase& p : kPaths) {
            SCOPED_TRACE(p.name);
            Set("SkipSilence", p.skipSilence);
            const std::uint32_t startMs = p.skipSilence != 0 ? 500 : 0;
            const std::uint32_t endMs = 2000 + 2000 * static_cast<std::uint32_t>(passes);
            mox::IMoxDecoder* decoder = OpenSong(EarlyQuietSong(p.twoPorts));
            ASSERT_NE(decoder, nullptr);
            EXPECT_EQ(InfoOf(decoder).duration, std::uint64_t{endMs} * 10000);
            const std::vector<double> pcm = RenderAll(decoder, FramesAt(30000), p.piece);
            decoder->Release();
            EXPECT_EQ(pcm.size(), 2 * std::size_t{FramesAt(endMs) - FramesAt(startMs)});
        }
    }
}

TEST_F(Loops, NoLoopCountPlaysEverySongAsWritten)
{
    Set("MultiportMode", 0);
    // First with a store that has never heard of the loop settings, then with a count of 0.
    std::vector<std::vector<double>> unset;
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            Set("LoopCount", 0);
            Set("LoopFadeMs", 5000);
        }
        std::size_t n = 0;
        for (const PathCase& p : kPaths) {
            SCOPED_TRACE(p.name);
            Set("SkipSilence", p.skipSilence);
            for (const MarkCase& m : kMarks) {
                SCOPED_TRACE(m.name);
                const std::vector<double> pcm = Play(LoopedSong(m.mark, p.twoPorts), p.piece);
                if (round == 0) {
                    ASSERT_GT(FirstSound(pcm), -1);
                    EXPECT_GE(pcm.size(), 2 * std::size_t{FramesAt(m.mark == Mark::Cc111 ? 4000 : 4600) -
                                                          FramesAt(p.skipSilence != 0 ? 500 : 0)});
                    unset.push_back(pcm);
                } else {
                    EXPECT_TRUE(unset[n] == pcm);
                }
                ++n;
            }
            // The songs of the other tests, without a loop or with the old mark alone.
            const Bytes others[] = {
                OneNoteSong(),         LoudChordSong(),           TwoPortSong(),
                ScaleSong(),           LeadInSong(1500, true, 1), LeadInSong(1500, false, 3),
                EarlyQuietSong(false), EarlyQuietSong(true)};
            for (std::size_t i = 0; i < std::size(others); ++i) {
                SCOPED_TRACE("other song " + std::to_string(i));
                const std::vector<double> pcm = Play(others[i], p.piece);
                if (round == 0) {
                    ASSERT_GT(FirstSound(pcm), -1);
                    unset.push_back(pcm);
                } else {
                    EXPECT_TRUE(unset[n] == pcm);
                }
                ++n;
            }
        }
    }
}

}  // namespace
}  // namespace velmidi::testing
