// Open end to end: the loaded plug-in, the real renderer program on its tone
// engine, and the files the split path leaves (or does not leave) behind.
#include <algorithm>
#include <cstring>
#include <regex>

#include "integration/open_fixture.h"
#include "integration/timed_song.h"

namespace velmidi::testing {
namespace {

// Opens small songs through the plug-in and checks the decoder, the sound, the temporary files and
// the references on the host's file. PortsSong staggers the ports so that one can be told from
// another by its onset: port p sounds from 300 + 100p ms to 900 + 100p ms on key 60 + p. A song
// that starts with a GM reset on one port takes the direct path, which plays the host's own file;
// the others go through temporary files. Files are counted while the decoder lives and again after
// Release, because releasing it is what removes them.
Bytes PortsSong(int ports)
{
    std::vector<Bytes> tracks;
    for (int p = 0; p < ports; ++p) {
        tracks.push_back(
            PortTrack(static_cast<std::uint8_t>(p),
                      OrganNote(300 + 100 * p, 900 + 100 * p, static_cast<std::uint8_t>(60 + p))));
    }
    return SongOf(tracks);
}

using DirectPath = OpenFixture;

TEST_F(DirectPath, AOnePortSongWithAResetPlaysItsOwnFileAndHoldsTheHostFileOnce)
{
    // The reset goes in front at 0 ms because PortTrack writes unsigned differences between
    // neighbouring times, so events must be in ascending order.
    std::vector<TimedEvent> events = OrganNote(500, 700);
    events.insert(events.begin(), {0, SysEx(GmSystemOnMessage())});
    auto file = Song(SongOf({PortTrack(0, events)}));
    mox::IMoxDecoder* decoder = nullptr;
    ASSERT_EQ(Open(*file, &decoder), 1u);
    ASSERT_NE(decoder, nullptr);
    const mox::SoundInfo& info = InfoOf(decoder);
    EXPECT_EQ(info.bitsPerSample, 16);
    EXPECT_EQ(info.maxRenderFrames, 0u);
    // The length is the note-off time, 700 ms, at 10000 units per millisecond: 7000000.
    EXPECT_EQ(+info.duration, 700u * 10000u);
    // One reference is the test's own; the second lasts as long as the decoder and is gone after
    // Release below.
    EXPECT_EQ(RefCount(*file), 2u);
    EXPECT_TRUE(TempFiles().empty());  // the renderer plays the song's own path

    const std::vector<double> pcm = RenderAll(decoder, FramesAt(800));
    const long onset = FirstSound(pcm);
    EXPECT_GE(onset, static_cast<long>(FramesAt(500)));  // the lead-in is put back
    EXPECT_LT(onset, static_cast<long>(FramesAt(501)));

    decoder->Release();
    EXPECT_EQ(RefCount(*file), 1u);
    EXPECT_TRUE(std::filesystem::exists(root_ / "songs" / "song.mid"));
}

// The song starts with a reset, so it takes the direct path, and the renderer exits before it can
// play. A count of 1 afterwards shows that the failed Open kept no reference.
TEST_F(DirectPath, AFailedLaunchLeavesTheHostFileAlone)
{
    UseRenderer(Script("TimidiCP.exe", "exit 1"));
    auto file = Song(SongOf({PortTrack(0, {{0, SysEx(GmSystemOnMessage())}, {10, NoteOn(0, 60, 100)}})}));
    mox::IMoxDecoder* decoder = nullptr;
    EXPECT_EQ(Open(*file, &decoder), 0u);
    EXPECT_EQ(decoder, nullptr);
    EXPECT_EQ(RefCount(*file), 1u);
}

struct HostFailureCase {
    const char* name;
    bool failBuffer;
    bool failRealName;
    std::size_t nameLength;  // 0: the song's own path
};

// The reset selects the direct path, which needs both the bytes and a real file name from the
// host. Each case takes away one of these, or gives a name of 300 characters.
TEST_F(DirectPath, NoDecoderWhenTheHostCannotGiveTheBytesOrAUsableName)
{
    const HostFailureCase cases[] = {
        {"no bytes", true, false, 0},
        {"no real file name", false, true, 0},
        {"a real name longer than a path buffer", false, false, 300},
    };
    const Bytes song = SongOf({PortTrack(0, {{0, SysEx(GmSystemOnMessage())}, {10, NoteOn(0, 60, 100)}})});
    for (const HostFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFile file(song, c.nameLength == 0 ? (root_ / "songs" / "song.mid").string()
                                              : std::string(c.nameLength, 'a'));
        file.FailGetBuffer(c.failBuffer);
        file.FailGetRealFileName(c.failRealName);
        mox::IMoxDecoder* decoder = nullptr;
        EXPECT_EQ(Open(file, &decoder), 0u);
        EXPECT_EQ(decoder, nullptr);
        // The file lives on the stack for one pass of the loop, so a reference kept after a failed
        // Open would outlast it.
        EXPECT_EQ(RefCount(file), 1u);
        // The bytes are asked for first: when they fail, the name is not requested at all. In the
        // other two cases it is requested exactly once.
        EXPECT_EQ(file.GetRealFileNameCalls(), c.failBuffer ? 0 : 1);
    }
}

using SplitPath = OpenFixture;

TEST_F(SplitPath, ASongWithoutEventsGivesNoDecoderAndNoFile)
{
    auto file =
        Song(SongOf({PortTrack(0, {{10, SysEx(GmSystemOnMessage())}})}));  // trimmed away by the merge
    mox::IMoxDecoder* decoder = nullptr;
    EXPECT_EQ(Open(*file, &decoder), 0u);
    EXPECT_EQ(decoder, nullptr);
    EXPECT_TRUE(TempFiles().empty());
}

// Without a reset even a single port goes through a temporary file. The host's file is then no
// longer needed, so its count is 1 while the decoder still plays, and the length is reported as
// unknown, unlike on the direct path.
TEST_F(SplitPath, AOnePortSongWithoutResetPlaysOneTemporaryFileThroughItsOwnDecoder)
{
    auto file = Song(PortsSong(1));
    mox::IMoxDecoder* decoder = nullptr;
    ASSERT_EQ(Open(*file, &decoder), 1u);
    ASSERT_NE(decoder, nullptr);
    const mox::SoundInfo& info = InfoOf(decoder);
    EXPECT_EQ(info.bitsPerSample, 16);  // not the mix
    EXPECT_EQ(info.maxRenderFrames, 0u);
    EXPECT_EQ(+info.duration, mox::kUnknownDuration);
    EXPECT_EQ(RefCount(*file), 1u);
    ASSERT_EQ(TempFiles().size(), 1u);
    // Rendering 400 ms is enough to reach the note at 300 ms, and the onset must fall within the
    // millisecond that follows it.
    const long onset = FirstSound(RenderAll(decoder, FramesAt(400)));
    EXPECT_GE(onset, static_cast<long>(FramesAt(300)));
    EXPECT_LT(onset, static_cast<long>(FramesAt(301)));
    decoder->Release();
    EXPECT_TRUE(TempFiles().empty());
}

struct PortsCase {
    const char* name;
    int ports;
};

TEST_F(SplitPath, SplitModeMixesOneRendererPerPortForTheSongsLength)
{
    const PortsCase cases[] = {{"two ports", 2}, {"three ports", 3}};
    Set("MultiportMode", 0);
    for (const PortsCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = Song(PortsSong(c.ports));
        mox::IMoxDecoder* decoder = nullptr;
        ASSERT_EQ(Open(*file, &decoder), 1u);
        ASSERT_NE(decoder, nullptr);
        const mox::SoundInfo& info = InfoOf(decoder);
        EXPECT_EQ(info.bitsPerSample, -64);
        EXPECT_EQ(info.maxRenderFrames, 2048u);
        EXPECT_EQ(info.sampleRate, 44100u);
        EXPECT_EQ(info.channels, 2u);
        // The length is that of the last port's note-off: 900 + 100 = 1000 ms for two ports, 1100
        // ms for three.
        EXPECT_EQ(+info.duration, std::uint64_t{900u + 100u * (c.ports - 1)} * 10000u);
        const auto files = TempFiles();
        EXPECT_EQ(files.size(), static_cast<std::size_t>(c.ports));
        for (const auto& path : files) {
            EXPECT_EQ(path.parent_path(), Tmp());
            // After 16 hex digits the name ends in 0 and the port's digit, so port 1's file ends
            // in 01.mid. The scripts in later tests pick out a port by this ending.
            EXPECT_TRUE(
                std::regex_match(path.filename().string(), std::regex("velmidi_[0-9a-f]{16}0[0-7]\\.mid")))
                << path;
        }
        const std::vector<double> pcm = RenderAll(decoder, FramesAt(2000));
        // Both searches agree only if no sample before 300 ms sounds, so mixing adds nothing to
        // the lead-in.
        EXPECT_EQ(FirstSound(pcm), FirstSound(pcm, FramesAt(300)));
        decoder->Release();
        EXPECT_TRUE(TempFiles().empty());
    }
}

TEST_F(SplitPath, SingleModeWritesOneFileWithPortPrefixesForOneRenderer)
{
    UseRenderer(BinDir() / "TimidiS4.exe");
    Set("MultiportMode", 1);
    auto file = Song(PortsSong(3));
    mox::IMoxDecoder* decoder = nullptr;
    ASSERT_EQ(Open(*file, &decoder), 1u);
    const mox::SoundInfo& info = InfoOf(decoder);
    EXPECT_EQ(info.bitsPerSample, 16);
    EXPECT_EQ(info.maxRenderFrames, 0u);
    const auto files = TempFiles();
    ASSERT_EQ(files.size(), 1u);
    // The file has to be read before Release, which deletes it.
    std::ifstream in(files[0], std::ios::binary);
    const Bytes written((std::istreambuf_iterator<char>(in)), {});
    for (std::uint8_t port : {1, 2}) {
        // This is the standard MIDI port meta event: FF 21, a length of 1, then the port number.
        const Bytes prefix = {0xFF, 0x21, 0x01, port};
        EXPECT_NE(std::search(written.begin(), written.end(), prefix.begin(), prefix.end()), written.end())
            << +port;
    }
    // The one file's renderer starts at the song's first note: no lead-in lost.
    const long onset = FirstSound(RenderAll(decoder, FramesAt(400)));
    EXPECT_GE(onset, static_cast<long>(FramesAt(300)));
    EXPECT_LT(onset, static_cast<long>(FramesAt(301)));
    decoder->Release();
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(SplitPath, APortWhoseRendererFailsIsLeftOutAndItsFileRemoved)
{
    const std::string real = (BinDir() / "TimidiCP.exe").string();
    // The script finds the MIDI file in its first argument and exits with 3 for port 1. For other
    // ports exec replaces the shell, so the process that was started becomes the real renderer
    // with its arguments unchanged.
    UseRenderer(
        Script("TimidiCP.exe", "case \"$1\" in *01.mid) exit 3;; esac\nexec \"" + real + "\" \"$@\""));
    Set("MultiportMode", 0);
    auto file = Song(PortsSong(3));
    mox::IMoxDecoder* decoder = nullptr;
    ASSERT_EQ(Open(*file, &decoder), 1u);
    ASSERT_NE(decoder, nullptr);
    // Two ports are left, so the result is still the mix and not a single renderer's decoder.
    EXPECT_EQ(InfoOf(decoder).bitsPerSample, -64);
    const auto files = TempFiles();
    ASSERT_EQ(files.size(), 2u);
    for (const auto& path : files) EXPECT_EQ(path.string().find("01.mid"), std::string::npos) << path;
    // Ports 0 and 2 still play: port 0's note at 300 ms comes first.
    const long onset = FirstSound(RenderAll(decoder, FramesAt(700)));
    EXPECT_GE(onset, static_cast<long>(FramesAt(300)));
    EXPECT_LT(onset, static_cast<long>(FramesAt(301)));
    decoder->Release();
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(SplitPath, EveryPortsRendererIsStartedBeforeAnyIsWaitedFor)
{
    // Each stand-in marks its start and answers only once all three have
    // started; one started alone, with nobody to launch the others while it
    // is waited for, gives up within the watchdog's time and fails its port.
    const std::filesystem::path marks = root_ / "marks";
    std::filesystem::create_directories(marks);
    // Each shell touches a file named after its own process id, so three starts give three marks.
    // It looks up to 40 times, 0.1 s apart, which is about 4 s, and then exits with 9.
    std::string body =
        "touch \"MARKS/$$\"\n"
        "n=0\n"
        "while [ \"$(ls \"MARKS\" | wc -l)\" -lt 3 ]; do\n"
        "  n=$((n + 1)); [ $n -le 40 ] || exit 9; sleep 0.1\n"
        "done\n"
        "exec \"REAL\" \"$@\"";
    body = std::regex_replace(body, std::regex("MARKS"), marks.string());
    body = std::regex_replace(body, std::regex("REAL"), (BinDir() / "TimidiCP.exe").string());
    UseRenderer(Script("TimidiCP.exe", body));
    Set("MultiportMode", 0);
    auto file = Song(PortsSong(3));
    mox::IMoxDecoder* decoder = nullptr;
    ASSERT_EQ(Open(*file, &decoder), 1u);
    ASSERT_NE(decoder, nullptr);
    // A port whose renderer fails loses its file, so three files mean that none of the scripts
    // gave up.
    EXPECT_EQ(TempFiles().size(), 3u) << "every port must have played";
    // The ports keep their slots: port 0's note at 300 ms comes first.
    const long onset = FirstSound(RenderAll(decoder, FramesAt(700)));
    EXPECT_GE(onset, static_cast<long>(FramesAt(300)));
    EXPECT_LT(onset, static_cast<long>(FramesAt(301)));
    decoder->Release();
    EXPECT_TRUE(TempFiles().empty());
}

// With no port left to mix, Open fails as a whole, and the files already written for both ports
// must go too.
TEST_F(SplitPath, NoDecoderAndNoFileWhenEveryRendererFails)
{
    UseRenderer(Script("TimidiCP.exe", "exit 1"));
    Set("MultiportMode", 0);
    auto file = Song(PortsSong(2));
    mox::IMoxDecoder* decoder = nullptr;
    EXPECT_EQ(Open(*file, &decoder), 0u);
    EXPECT_EQ(decoder, nullptr);
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_EQ(RefCount(*file), 1u);
}

TEST_F(SplitPath, RenderersThatDisagreeOnTheRateGiveNoDecoderAndLeaveNothing)
{
    // Posing as TimidiS4, port 1 is answered by TimidiCP, which plays 44100 Hz only.
    const std::string bin = BinDir().string();
    // Here the MIDI file is the second argument. For port 1, shift drops the first one, so that
    // TimidiCP finds the file where it expects it, as its own first argument.
    UseRenderer(Script("TimidiS4.exe", "case \"$2\" in *01.mid) shift; exec \"" + bin +
                                           "/TimidiCP.exe\" \"$@\";; esac\nexec \"" + bin +
                                           "/TimidiS4.exe\" \"$@\""));
    Set("MultiportMode", 0);
    Set("SampleRate", -48000);
    auto file = Song(PortsSong(2));
    mox::IMoxDecoder* decoder = nullptr;
    EXPECT_EQ(Open(*file, &decoder), 0u);
    EXPECT_EQ(decoder, nullptr);
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(SplitPath, NoTemporaryFolderGivesNoDecoder)
{
    // The folder is never created, so the split path has nowhere to write its port files. The last
    // argument makes setenv replace a value that is already set.
    ASSERT_EQ(setenv("TMPDIR", (root_ / "missing").c_str(), 1), 0);
    auto file = Song(PortsSong(2));
    mox::IMoxDecoder* decoder = nullptr;
    EXPECT_EQ(Open(*file, &decoder), 0u);
    EXPECT_EQ(decoder, nullptr);
}

TEST_F(SplitPath, AFileThatIsNoMidiGivesNoDecoder)
{
    // These eight bytes lack the MThd header with which a MIDI file begins, so Open must fail
    // before any file is left behind.
    auto file = Song(Bytes{'n', 'o', 't', ' ', 'm', 'i', 'd', 'i'});
    mox::IMoxDecoder* decoder = nullptr;
    EXPECT_EQ(Open(*file, &decoder), 0u);
    EXPECT_EQ(decoder, nullptr);
    EXPECT_TRUE(TempFiles().empty());
}

}  // namespace
}  // namespace velmidi::testing
