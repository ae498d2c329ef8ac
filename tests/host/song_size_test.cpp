// velmidi render at the largest song: a song as large as the limit plays on
// either path, through the plug-in and the renderer alike, and one byte more
// is refused by velmidi before anything starts.
#include <gtest/gtest.h>

#include <filesystem>

#include "host_runner.h"
#include "mox/velmidi.h"

namespace velmidi::testing {
namespace {

// A short song grown to exactly size bytes by zeros after its last track,
// which no reader looks at: the size is all that differs from a small song.
// The file is sparse, so that the test costs no disk.
void WritePaddedSong(const HostSandbox& box, const std::string& name, const Bytes& song, std::uint64_t size)
{
    const std::filesystem::path path = box.WriteSong(name, song);
    std::filesystem::resize_file(path, size);
}

TEST(HostSongSize, TheLargestSongPlaysOnEveryPathAndOneByteMoreIsRefused)
{
    constexpr std::uint64_t kLimit = mox::kMaxSongBytes;
    struct Case {
        const char* name;
        Bytes song;
        std::uint64_t size;
        const char* command;  // the song is song.mid
        int exitCode;
        const char* said;  // in the summary on success, in the message on failure
    };
    const Case cases[] = {
        {"the largest song, direct", OneNoteSong(), kLimit, "$V render song.mid -o out.wav", 0, ": direct,"},
        {"the largest song, split", TwoPortSong(), kLimit,
         "$V render song.mid -o out.wav --set MultiportMode=0", 0, ": split into 2 ports,"},
        {"one byte more", OneNoteSong(), kLimit + 1, "$V render song.mid -o out.wav", 4,
         "far too large to be a MIDI file"},
        {"one byte more from stdin", OneNoteSong(), kLimit + 1, "$V render - -o out.wav < song.mid", 4,
         "far more than any MIDI file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostSandbox box;
        WritePaddedSong(box, "song.mid", c.song, c.size);
        const RunResult run = box.RunScript(c.command);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        if (c.exitCode == 0) {
            EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
            const Wav wav = ReadWav(box.Path("out.wav"));
            ASSERT_TRUE(wav.ok);
            EXPECT_GE(wav.FirstSoundingFrame(), 0);
        } else {
            EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
            EXPECT_FALSE(std::filesystem::exists(box.Path("out.wav")));
        }
        EXPECT_TRUE(box.Leftovers(box.Dir()).empty());
    }
}

}  // namespace
}  // namespace velmidi::testing
