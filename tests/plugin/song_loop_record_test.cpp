// The loop record at the end of the module's song description: a host that
// knows the whole record gets the loop, one built when the description ended
// with the summary gets the summary and not a byte more.
#include <gtest/gtest.h>

#include <cstring>

#include "hosting/host_objects.h"
#include "hosting/settings_store.h"
#include "mox/mox.h"
#include "mox/velmidi.h"
#include "support/loaded_plugin.h"
#include "support/smf_builder.h"

namespace velmidi::testing {
namespace {

constexpr std::uint8_t kUntouched = 0xA5;

// 480 ticks a quarter at 120 bpm: 960 ticks a second.
Bytes MarkedSong(Bytes startMark, Bytes endMark)
{
    return SmfBuilder(0, 480)
        .Track({Delta(0),   SysEx(GmSystemOnMessage()),
                Delta(0),   NoteOn(0, 60, 100),
                Delta(960), NoteOff(0, 60),
                Delta(960), startMark,
                Delta(480), NoteOn(0, 64, 100),
                Delta(480), NoteOff(0, 64),
                Delta(960), endMark,
                Delta(480), NoteOn(0, 67, 100),
                Delta(480), NoteOff(0, 67),
                Delta(0),   EndOfTrack()})
        .Build();
}

TEST(SongLoopRecord, DescribedToTheSizeTheHostKnows)
{
    struct Case {
        const char* name;
        Bytes song;
        std::uint32_t size;  // what the host sets
        mox::LoopMark mark;
        std::int32_t startMs, endMs;
    };
    const Bytes markers = MarkedSong(Text(0x06, "loopStart"), Text(0x06, "loopEnd"));
    const Case cases[] = {
        {"markers, whole record", markers, sizeof(mox::SongDescription), mox::LoopMark::Markers, 2000, 4000},
        {"CC110/CC111", MarkedSong(Control(0, 110, 0), Control(0, 111, 0)), sizeof(mox::SongDescription),
         mox::LoopMark::Cc110Cc111, 2000, 4000},
        {"EMIDI", MarkedSong(Control(0, 116, 0), Control(0, 117, 0)), sizeof(mox::SongDescription),
         mox::LoopMark::Emidi, 2000, 4000},
        {"CC111 alone", MarkedSong(Control(0, 111, 0), Text(0x01, "x")), sizeof(mox::SongDescription),
         mox::LoopMark::Cc111, 2000, 5000},
        {"no loop", MarkedSong(Text(0x01, "a"), Text(0x01, "b")), sizeof(mox::SongDescription),
         mox::LoopMark::None, -1, -1},
        {"a host that knows the summary only", markers, sizeof(mox::SongSummary), mox::LoopMark::None, 0, 0},
    };
    LoadedPlugin plugin{VELMIDI_MOX_PATH};
    ASSERT_TRUE(plugin.Ok()) << plugin.Error();
    host::SettingsStore store{std::filesystem::path()};  // no settings file: in memory alone
    host::HostServices services(&store);
    mox::IMoxDecoderModule* module = plugin.CreateModule(&services);
    ASSERT_NE(module, nullptr);
    void* extension = nullptr;
    ASSERT_EQ(module->QueryInterface(&mox::kIidIVelmidiModule, &extension), mox::S_OK);
    auto* describer = static_cast<mox::IVelmidiModule*>(extension);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mox::SongDescription d;
        std::memset(&d, kUntouched, sizeof d);
        d.summary.size = c.size;
        ASSERT_EQ(
            describer->DescribeSong(c.song.data(), static_cast<std::uint32_t>(c.song.size()), &d, nullptr, 0),
            mox::S_OK);
        EXPECT_EQ(d.summary.size, c.size);
        EXPECT_EQ(d.summary.endTimeMs, 5000);  // the summary is written whatever the size
        if (c.size < sizeof d) {
            const auto* loop = reinterpret_cast<const std::uint8_t*>(&d.loop);
            for (std::size_t i = 0; i < sizeof d.loop; ++i) EXPECT_EQ(loop[i], kUntouched) << i;
            continue;
        }
        EXPECT_EQ(d.loop.mark, c.mark);
        EXPECT_EQ(d.loop.startMs, c.startMs);
        EXPECT_EQ(d.loop.endMs, c.endMs);
    }
    describer->Release();
    module->Release();
}

}  // namespace
}  // namespace velmidi::testing
