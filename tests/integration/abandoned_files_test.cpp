// A host killed in the middle of a split song cannot remove its per-port
// files. The next Open removes them, and never a file of a decoder that is
// still open in another host.
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <set>
#include <string>

#include "integration/open_fixture.h"
#include "integration/timed_song.h"
#include "platform/platform.h"
#include "support/process_census.h"
#include "support/program_link.h"

namespace velmidi::testing {
namespace {

namespace fs = std::filesystem;

class AbandonedFiles : public OpenFixture {
protected:
    void SetUp() override
    {
        OpenFixture::SetUp();
        // The hosts' renderers never answer a block: no prompt may come up for them.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        Set("MultiportMode", 0);
        song_ = root_ / "songs" / "two_ports.mid";
        ASSERT_TRUE(WriteBytes(song_, TwoPorts()));
    }
    void TearDown() override
    {
        for (platform::ProcessInfo& host : hosts_) Kill(host);
        OpenFixture::TearDown();
    }

    static Bytes TwoPorts()
    {
        return SongOf({PortTrack(0, OrganNote(0, 600)), PortTrack(1, OrganNote(0, 700, 62))});
    }

    // Another host playing the split song, stuck in its first Render with
    // both ports' files open.
    platform::ProcessInfo& StartHost()
    {
        const fs::path hang = LinkProgram(VELMIDI_FAULTY_RENDERER, root_ / "hang.exe");
        const fs::path output = root_ / ("host_" + std::to_string(hosts_.size()) + ".wav");
        std::vector<std::u16string> args = {(BinDir() / "win_host").u16string(),
                                            (BinDir() / "velmidi.mox").u16string(),
                                            song_.u16string(),
                                            output.u16string(),
                                            u"--renderer",
                                            hang.u16string(),
                                            u"--multiport",
                                            u"0"};
        std::vector<const char16_t*> argv;
        for (const std::u16string& a : args) argv.push_back(a.c_str());
        hosts_.push_back({});
        EXPECT_TRUE(
            platform::SpawnHidden(argv[0], u"", argv.data(), static_cast<int>(argv.size()), &hosts_.back()));
        return hosts_.back();
    }

    static void Kill(platform::ProcessInfo& host)
    {
        if (host.process == nullptr) return;
        platform::TerminateProcess(host.process, 1);
        platform::WaitAny(&host.process, 1, platform::kInfinite);
        platform::CloseHandle(host.process);
        host.process = nullptr;
    }

    std::set<fs::path> FilesNow() const
    {
        const std::vector<fs::path> files = TempFiles();
        return {files.begin(), files.end()};
    }

    // Waits until the temporary folder holds count files; what it holds then.
    std::set<fs::path> WaitForFiles(std::size_t count) const
    {
        for (int i = 0; i < 20000 && FilesNow().size() < count; ++i)
            platform::WaitAny(&hosts_.back().process, 1, 1);
        return FilesNow();
    }

    void OpenAndRelease()
    {
        auto file = Song(TwoPorts());
        mox::IMoxDecoder* decoder = nullptr;
        ASSERT_EQ(Open(*file, &decoder), 1u);
        ASSERT_NE(decoder, nullptr);
        opened_ = FilesNow();
        decoder->Release();
    }

    fs::path song_;
    std::deque<platform::ProcessInfo> hosts_;  // references stay good as it grows
    std::set<fs::path> opened_;                // the files while our own decoder was open
};

TEST_F(AbandonedFiles, TheNextOpenRemovesWhatAKilledHostLeft)
{
    UseRenderer(LinkProgram(VELMIDI_FAULTY_RENDERER, root_ / "pattern.exe"));
    const Census before = TakeCensus();

    platform::ProcessInfo& killed = StartHost();
    const std::set<fs::path> killedFiles = WaitForFiles(2);
    ASSERT_EQ(killedFiles.size(), 2u);
    StartHost();
    std::set<fs::path> livingFiles = WaitForFiles(4);
    ASSERT_EQ(livingFiles.size(), 4u);
    for (const fs::path& f : killedFiles) livingFiles.erase(f);
    Kill(killed);
    ASSERT_EQ(FilesNow().size(), 4u);  // the killed host could not remove its files

    OpenAndRelease();
    for (const fs::path& f : killedFiles) EXPECT_FALSE(fs::exists(f)) << f;
    for (const fs::path& f : livingFiles) EXPECT_TRUE(fs::exists(f)) << f;
    EXPECT_EQ(opened_.size(), 4u);  // the living host's two and our own two
    EXPECT_EQ(FilesNow(), livingFiles);

    // Once the other host is killed as well, the next Open takes its files too.
    Kill(hosts_.back());
    OpenAndRelease();
    EXPECT_TRUE(TempFiles().empty());
    const Census after = TakeCensus();
    EXPECT_EQ(after, before) << "before: " << Describe(before) << "\nafter:  " << Describe(after);
}

}  // namespace
}  // namespace velmidi::testing
