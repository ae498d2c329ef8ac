// The temporary folder's length, through the loaded plug-in: a folder that
// cannot hold a whole per-port name gives no decoder and leaves no file, and
// the longest one that can still plays every port.
#include <cstdlib>

#include "integration/open_fixture.h"
#include "integration/timed_song.h"

namespace velmidi::testing {
namespace {

struct FolderCase {
    const char* name;
    std::size_t units;  // the folder's length, without a trailing separator
    bool wantDecoder;
};

using LongTempFolder = OpenFixture;

TEST_F(LongTempFolder, OnlyAFolderThatHoldsWholeNamesIsUsed)
{
    // "/velmidi_" + 16 counter digits + 2 slot digits + ".mid" is 31 units:
    // with 260-unit paths the folder may take 228.
    const FolderCase cases[] = {
        {"228 units: every port plays", 228, true},
        {"229 units: a name would be cut", 229, false},
        {"240 units", 240, false},
    };
    // Port 0 sounds at 100 ms and has died away long before port 1 sounds at 1 s.
    const Bytes song = SongOf({PortTrack(0, OrganNote(100, 150)), PortTrack(1, OrganNote(1000, 1200, 64))});
    Set("MultiportMode", 0);
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = (root_ / "t").string() + "/";
        ASSERT_LT(base.size(), c.units);
        const std::filesystem::path folder = base + std::string(c.units - base.size(), 'a');
        ASSERT_EQ(folder.string().size(), c.units);
        std::filesystem::create_directories(folder);
        ASSERT_EQ(setenv("TMPDIR", folder.c_str(), 1), 0);
        auto file = Song(song);
        mox::IMoxDecoder* decoder = nullptr;
        const std::uint32_t songs = Open(*file, &decoder);
        if (c.wantDecoder) {
            ASSERT_EQ(songs, 1u);
            ASSERT_NE(decoder, nullptr);
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2);
            const std::vector<double> pcm = RenderAll(decoder, FramesAt(1500));
            const long first = FirstSound(pcm);
            EXPECT_GE(first, static_cast<long>(FramesAt(100)));
            EXPECT_LT(first, static_cast<long>(FramesAt(101)));
            const long second = FirstSound(pcm, FramesAt(900));
            EXPECT_GE(second, static_cast<long>(FramesAt(1000)));
            EXPECT_LT(second, static_cast<long>(FramesAt(1001)));
            decoder->Release();
        } else {
            EXPECT_EQ(songs, 0u);
            EXPECT_EQ(decoder, nullptr);
            if (decoder != nullptr) decoder->Release();
        }
        EXPECT_TRUE(std::filesystem::is_empty(folder));
        std::filesystem::remove_all(root_ / "t");
    }
}

}  // namespace
}  // namespace velmidi::testing
