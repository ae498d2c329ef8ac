// The diagnostics channel: a host hands the module its sink through
// velmidi's extension; the module keeps a reference on it for its life and
// tells it why Open gave nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "hosting/host_objects.h"
#include "hosting/settings_store.h"
#include "mox/mox.h"
#include "mox/velmidi.h"
#include "support/loaded_plugin.h"
#include "support/smf_builder.h"

namespace velmidi::testing {
namespace {

// Holds its own copy of the text, so a report can still be examined once the caller's pointer is
// gone.
struct Line {
    mox::DiagnosticKind kind;
    std::int32_t port;
    std::u16string text;
};

// Lives on the test's stack: Release only counts down and deletes nothing, so the count can still
// be read after the module has let go.
class RecordingSink final : public mox::IVelmidiDiagnostics {
public:
    mox::MoxStatus QueryInterface(const mox::MoxGuid*, void** out) noexcept override
    {
        *out = nullptr;
        return mox::E_NOINTERFACE;
    }
    std::uint32_t AddRef() noexcept override { return ++count; }
    std::uint32_t Release() noexcept override { return --count; }
    // Appends without a lock, unlike the atomic count, so reports must not overlap one another or
    // a read of lines; line must not be null, as a string is built from it.
    void Report(mox::DiagnosticKind kind, std::int32_t port, const char16_t* line) noexcept override
    {
        lines.push_back({kind, port, line});
    }
    // Starts at 1 for the test's own reference.
    std::atomic<std::uint32_t> count{1};
    std::vector<Line> lines;
};

TEST(DiagnosticsChannel, TheModuleHoldsTheSinkAndTellsItWhyOpenFailed)
{
    LoadedPlugin plugin{VELMIDI_MOX_PATH};
    ASSERT_TRUE(plugin.Ok()) << plugin.Error();
    host::SettingsStore store{std::filesystem::path()};  // no settings file: in memory alone
    // A path that does not exist makes Open fail over the renderer while the song itself is well
    // formed.
    store.Override("TimidiCPPath", "/nonexistent/folder/TimidiS4.exe");
    host::HostServices services(&store);
    RecordingSink sink;
    mox::IMoxDecoderModule* module = plugin.CreateModule(&services);
    ASSERT_NE(module, nullptr);
    void* extension = nullptr;
    ASSERT_EQ(module->QueryInterface(&mox::kIidIVelmidiModule, &extension), mox::S_OK);
    static_cast<mox::IVelmidiModule*>(extension)->SetDiagnostics(&sink);
    // Gives back the reference QueryInterface added; the module stays alive through the one from
    // CreateModule, and keeps the sink.
    static_cast<mox::IVelmidiModule*>(extension)->Release();
    EXPECT_EQ(sink.count.load(), 2u);  // ours and the module's

    const Bytes song = SmfBuilder(0, 480)
                           .Track({Delta(0), SysEx(GmSystemOnMessage()), Delta(0), NoteOn(0, 60, 100),
                                   Delta(480), NoteOff(0, 60), Delta(0), EndOfTrack()})
                           .Build();
    host::SongFile file(song, "song.mid");
    mox::IMoxDecoder* decoder = nullptr;
    EXPECT_EQ(module->Open(nullptr, &file, nullptr, &decoder), 0u);
    EXPECT_EQ(decoder, nullptr);
    // Stops the test here if nothing was reported, since lines[0] below needs an element.
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0].kind, mox::DiagnosticKind::RendererLost);
    EXPECT_EQ(sink.lines[0].port, -1);
    EXPECT_NE(sink.lines[0].text.find(u"/nonexistent/folder/TimidiS4.exe cannot be started"),
              std::u16string::npos);

    // Has to come while sink still exists, as the module drops its reference now: 2 goes back to
    // 1.
    module->Release();
    EXPECT_EQ(sink.count.load(), 1u);
}

}  // namespace
}  // namespace velmidi::testing
