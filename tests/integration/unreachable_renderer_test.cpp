// A renderer that starts and then cannot be reached, through the loaded
// plug-in: Open gives up at once and leaves no process, name or file behind.
#include "integration/open_fixture.h"
#include "integration/timed_song.h"
#include "platform/platform.h"
#include "renderer/renderer.h"
#include "support/process_census.h"
#include "support/program_link.h"

namespace velmidi::testing {
namespace {

using UnreachableRenderer = OpenFixture;

struct UnreachableCase {
    const char* name;
    Bytes song;
};

TEST_F(UnreachableRenderer, OpenGivesUpAtOnceAndLeavesNothing)
{
    std::vector<TimedEvent> withReset = OrganNote(500, 700);
    withReset.insert(withReset.begin(), {0, SysEx(GmSystemOnMessage())});
    const UnreachableCase cases[] = {
        {"direct path", SongOf({PortTrack(0, withReset)})},
        {"split into two ports",
         SongOf({PortTrack(0, OrganNote(300, 600)), PortTrack(1, OrganNote(400, 700, 62))})},
    };
    // It answers its start-up, makes neither its event nor its mapping, and
    // leaves by itself only after 20 s, far beyond what a launch may take.
    UseRenderer(LinkProgram(VELMIDI_FAULTY_RENDERER, root_ / "unreachable-20000.exe"));
    Set("MultiportMode", 0);
    for (const UnreachableCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = Song(c.song);
        const Census before = TakeCensus();
        mox::IMoxDecoder* decoder = nullptr;
        const std::uint64_t start = platform::PerfCounter();
        EXPECT_EQ(Open(*file, &decoder), 0u);
        const std::uint64_t elapsedMs = (platform::PerfCounter() - start) * 1000 / platform::PerfFrequency();
        EXPECT_EQ(decoder, nullptr);
        // Ended at once, not waited for: well before the watchdog would have
        // asked about it (a loaded machine may take a good part of a second
        // to start a renderer, so nothing tighter).
        EXPECT_LT(elapsedMs, renderer::kAnswerTimeoutMs);
        const Census after = TakeCensus();
        EXPECT_EQ(after, before) << "before: " << Describe(before) << "\nafter:  " << Describe(after);
        EXPECT_TRUE(TempFiles().empty());
        EXPECT_EQ(RefCount(*file), 1u);
    }
}

}  // namespace
}  // namespace velmidi::testing
