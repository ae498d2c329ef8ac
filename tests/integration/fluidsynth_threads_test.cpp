// FluidSynth on several threads: a dense song sounds the same whether the
// renderers synthesise on one thread or on four, by the direct path and split
// per port. FluidSynth's helpers sum their voices in an order of their own,
// so the two renders may differ in the last bit of a sample, never more: the
// renders must correlate to 0.9999 and differ nowhere by -90 dBFS or more. A
// song crowded with notes plays on synths of its own for each channel, side
// by side, summed in one order whatever the threads: its renders are equal.
// The renderers must really have run the helpers, counted from /proc, and
// none of their threads may run at real-time priority.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "integration/fluidsynth_fixture.h"

namespace velmidi::testing {
namespace {

constexpr double kMinCorrelation = 0.9999;
const double kMaxDifference = std::pow(10.0, -90.0 / 20.0);  // -90 dBFS, full scale 1.0

// One port's worth of busy parts: every channel strikes a three-note chord
// every stepMs, each let go two chords later, over seconds seconds; channel 9
// plays drums. Ticks are milliseconds (500 ticks a quarter at 500 000 us).
Bytes DensePort(std::uint8_t port, int seconds, int stepMs)
{
    Bytes track;
    std::uint32_t wait = 0;
    auto add = [&](const Bytes& message) {
        const Bytes event = Concat({Delta(wait), message});
        track.insert(track.end(), event.begin(), event.end());
        wait = 0;
    };
    auto key = [&](int step, int ch, int k) {
        return static_cast<std::uint8_t>(40 + (step * 5 + ch * 3 + k * 4 + port) % 48);
    };
    add(Port(port));
    for (std::uint8_t ch = 0; ch < 16; ++ch) {
        add(Program(ch, static_cast<std::uint8_t>(ch * 7 + port * 3)));
        add(Control(ch, 10, static_cast<std::uint8_t>(ch * 8)));
    }
    const int steps = seconds * 1000 / stepMs;
    for (int step = 0; step < steps + 2; ++step) {
        for (std::uint8_t ch = 0; ch < 16; ++ch) {
            for (int k = 0; k < 3; ++k) {
                if (step >= 2) add(NoteOff(ch, key(step - 2, ch, k)));
                if (step < steps) add(NoteOn(ch, key(step, ch, k), static_cast<std::uint8_t>(70 + k * 15)));
            }
        }
        wait = static_cast<std::uint32_t>(stepMs);
    }
    add(EndOfTrack());
    return track;
}

Bytes DenseSong(int ports, int seconds, int stepMs)
{
    SmfBuilder smf(1, 500);
    smf.Track({Delta(0), Tempo(500000), Delta(0), SysEx(GmSystemOnMessage()), Delta(0), EndOfTrack()});
    for (int p = 0; p < ports; ++p) smf.Track(DensePort(static_cast<std::uint8_t>(p), seconds, stepMs));
    return smf.Build();
}

// The scheduling policy of a thread (0: the ordinary time-sharing one), the
// 41st field of its stat, counted after the name's closing parenthesis.
int SchedulingPolicy(const std::filesystem::path& task)
{
    std::ifstream file(task / "stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    for (int n = 3; n <= 41 && fields >> field; ++n) {
        if (n == 41) return std::stoi(field);
    }
    return -1;
}

// The threads of every process that a thread of this one started; every
// thread not on the ordinary policy is counted in *realTime.
std::vector<int> ChildThreadCounts(int* realTime)
{
    namespace fs = std::filesystem;
    std::vector<int> counts;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
        std::ifstream children(task.path() / "children");
        for (long pid; children >> pid;) {
            int threads = 0;
            for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec);
                 !ec && it != fs::directory_iterator(); it.increment(ec)) {
                ++threads;
                if (SchedulingPolicy(it->path()) != 0) ++*realTime;
            }
            if (threads > 0) counts.push_back(threads);
        }
    }
    return counts;
}

struct Render {
    std::vector<double> pcm;
    std::vector<int> threads;  // of each renderer, once the song has played
    int realTime = 0;          // of their threads, those on a real-time policy
};

struct PathCase {
    const char* name;
    const char* renderer;
    std::int32_t mode;
    int ports;
    int stepMs;  // 60: 800 notes a second a port; 10: 4800, a song crowded with notes
    bool equal;  // the renders must be equal sample for sample
};

class FluidSynthThreads : public FluidSynthFixture {
protected:
    void TearDown() override
    {
        unsetenv("VELMIDI_THREADS");
        FluidSynthFixture::TearDown();
    }

    Render RenderWith(const PathCase& c, const char* threads)
    {
        Render render;
        EXPECT_EQ(setenv("VELMIDI_THREADS", threads, 1), 0);
        UseRenderer(BinDir() / c.renderer);
        Set("MultiportMode", c.mode);
        auto file = Song(DenseSong(c.ports, 3, c.stepMs));
        mox::IMoxDecoder* decoder = nullptr;
        EXPECT_EQ(Open(*file, &decoder), 1u);
        if (decoder == nullptr) return render;
        render.pcm = RenderAll(decoder, FramesAt(5000));
        // A renderer settles its threads at the first block asked for and
        // keeps them until it ends, after the decoder.
        render.threads = ChildThreadCounts(&render.realTime);
        std::sort(render.threads.begin(), render.threads.end());
        decoder->Release();
        return render;
    }
};

TEST_F(FluidSynthThreads, FourThreadsSoundAsOneDoes)
{
    const PathCase cases[] = {
        {"direct path, one renderer for one port", "TimidiS4.exe", -1, 1, 60, false},
        {"split per port, two renderers", "TimidiCP.exe", 0, 2, 60, false},
        {"direct path, a song crowded with notes", "TimidiS4.exe", -1, 1, 10, true},
        {"split per port, a song crowded with notes", "TimidiCP.exe", 0, 2, 10, true},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Render one = RenderWith(c, "1");
        const Render four = RenderWith(c, "4");
        ASSERT_EQ(one.threads.size(), static_cast<std::size_t>(c.ports));
        ASSERT_EQ(four.threads.size(), static_cast<std::size_t>(c.ports));
        // Four synthesis threads are the renderer's own and three helpers.
        for (std::size_t r = 0; r < one.threads.size(); ++r) EXPECT_EQ(four.threads[r], one.threads[r] + 3);
        // None takes real-time priority from the player and the machine.
        EXPECT_EQ(four.realTime, 0);

        ASSERT_GT(one.pcm.size(), 2u * FramesAt(3000));
        ASSERT_EQ(one.pcm.size(), four.pcm.size());
        double ab = 0, aa = 0, bb = 0, worst = 0;
        for (std::size_t i = 0; i < one.pcm.size(); ++i) {
            ab += one.pcm[i] * four.pcm[i];
            aa += one.pcm[i] * one.pcm[i];
            bb += four.pcm[i] * four.pcm[i];
            worst = std::max(worst, std::fabs(one.pcm[i] - four.pcm[i]));
        }
        ASSERT_GT(aa, 0.0) << "the song came out silent";
        EXPECT_GE(ab / std::sqrt(aa * bb), kMinCorrelation);
        EXPECT_LT(worst, kMaxDifference) << "peak difference " << 20 * std::log10(worst) << " dBFS";
        if (c.equal) {
            EXPECT_EQ(worst, 0.0) << "the crowded song's renders differ";
        }
    }
}

}  // namespace
}  // namespace velmidi::testing
