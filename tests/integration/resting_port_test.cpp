// A port that rests a minute or more while another plays, through the loaded
// plug-in and the renderer program: its later notes are heard where the
// song has them, split per port as in one file.
#include <algorithm>
#include <cmath>

#include "integration/open_fixture.h"
#include "integration/timed_song.h"

namespace velmidi::testing {
namespace {

constexpr std::uint32_t kBeatEveryMs = 15000;  // port 0 plays throughout: never a minute without a note
constexpr std::uint32_t kNoteMs = 300;
constexpr long kAttackSlack = 45;  // frames from a note-on to its first non-zero sample

// Port 0: an organ note every 15 s up to lastBeatMs. Port 1: organ notes at the given times.
Bytes RestingPortSong(std::uint32_t lastBeatMs, const std::vector<std::uint32_t>& port1NotesMs)
{
    std::vector<TimedEvent> beats = {{0, Program(0, 16)}};
    for (std::uint32_t ms = 0; ms <= lastBeatMs; ms += kBeatEveryMs) {
        beats.push_back({ms, NoteOn(0, 60, 100)});
        beats.push_back({ms + kNoteMs, NoteOff(0, 60)});
    }
    std::vector<TimedEvent> resting = {{0, Program(0, 16)}};
    for (std::uint32_t ms : port1NotesMs) {
        resting.push_back({ms, NoteOn(0, 67, 100)});
        resting.push_back({ms + kNoteMs, NoteOff(0, 67)});
    }
    return SongOf({PortTrack(0, beats), PortTrack(1, resting)});
}

// The loudest sample from fromMs for kNoteMs: one note, when the other port is silent then.
double PeakOfNoteAt(const std::vector<double>& pcm, std::uint32_t fromMs)
{
    const std::size_t begin = 2 * std::size_t{FramesAt(fromMs)};
    const std::size_t end = std::min(pcm.size(), 2 * std::size_t{FramesAt(fromMs + kNoteMs)});
    double peak = 0.0;
    for (std::size_t s = begin; s < end; ++s) peak = std::max(peak, std::fabs(pcm[s]));
    return peak;
}

struct PathCase {
    const char* name;
    std::int32_t mode;
    const char* renderer;
};

constexpr PathCase kPaths[] = {
    {"split per port", 0, "TimidiCP.exe"},
    {"one file", 1, "TimidiS4.exe"},
};

class RestingPort : public OpenFixture {
protected:
    // The song by the case's path, lead-in played, from its start to untilMs.
    std::vector<double> RenderUntil(const PathCase& c, const Bytes& song, std::uint32_t untilMs)
    {
        UseRenderer(BinDir() / c.renderer);
        Set("MultiportMode", c.mode);
        Set("SkipSilence", 0);
        auto file = Song(song);
        mox::IMoxDecoder* decoder = nullptr;
        EXPECT_EQ(Open(*file, &decoder), 1u);
        if (decoder == nullptr) return {};
        std::vector<double> pcm = RenderAll(decoder, FramesAt(untilMs));
        decoder->Release();
        return pcm;
    }
};

TEST_F(RestingPort, ANoteAfterARestOfMoreThanAMinuteIsHeardAtItsTime)
{
    // Port 1 plays at 1 s, then rests for 79 s; at 80 s port 0 is silent.
    const Bytes song = RestingPortSong(90000, {1000, 80000});
    double peaks[2] = {};
    for (int p = 0; p < 2; ++p) {
        const PathCase& c = kPaths[p];
        SCOPED_TRACE(c.name);
        const std::vector<double> pcm = RenderUntil(c, song, 80000 + 2 * kNoteMs);
        const long late = FirstSound(pcm, FramesAt(79000));
        EXPECT_GE(late, static_cast<long>(FramesAt(80000)));
        EXPECT_LT(late, static_cast<long>(FramesAt(80000)) + kAttackSlack);
        peaks[p] = PeakOfNoteAt(pcm, 80000);
        // As loud as the same note at 1 s.
        EXPECT_NEAR(peaks[p], PeakOfNoteAt(pcm, 1000), 2.0 / 32768);
        EXPECT_GT(peaks[p], 0.01);
    }
    EXPECT_NEAR(peaks[0], peaks[1], 2.0 / 32768);
}

TEST_F(RestingPort, APortWhoseFirstNoteComesAfterAMinuteIsHeardAtItsTime)
{
    const Bytes song = RestingPortSong(75000, {70000});
    for (const PathCase& c : kPaths) {
        SCOPED_TRACE(c.name);
        const std::vector<double> pcm = RenderUntil(c, song, 70000 + 2 * kNoteMs);
        const long first = FirstSound(pcm, FramesAt(69000));
        EXPECT_GE(first, static_cast<long>(FramesAt(70000)));
        EXPECT_LT(first, static_cast<long>(FramesAt(70000)) + kAttackSlack);
        EXPECT_GT(PeakOfNoteAt(pcm, 70000), 0.01);
    }
}

}  // namespace
}  // namespace velmidi::testing
