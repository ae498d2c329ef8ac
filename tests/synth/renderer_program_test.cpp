// The renderer program itself, started as the plug-in starts it: a session
// through the protocol, its exit when the plug-in's process goes away, and a
// song it cannot read.

#include <gtest/gtest.h>

#include <fstream>

#include "protocol_client.h"
#include "support/smf_builder.h"

namespace velmidi::testing {
namespace {

// Runs the real renderer as a separate process, each time from a scratch folder that holds its
// velmidi-renderer.ini, a link to the program and usually a song. A session goes through fixed
// steps: spawn, await the start-up answer, connect, agree on the format, pull blocks, shut down.
// The tests check the sound, the effect of the configuration, and how the process ends when its
// SoundFont, its song or the plug-in's process fails it.
constexpr std::int32_t kPlay = -1;
constexpr std::int32_t kStop = -2;

// At 500 ticks per quarter note and 500000 microseconds per quarter, a tick is 1 ms. The melody
// note sounds from 300 ms to 2300 ms, two seconds, and the drum notes on the second track, which
// names port 1, start at 300 ms and 1300 ms.
Bytes TwoSecondSong()
{
    return SmfBuilder(1, 500)
        .Track({Delta(0), Tempo(500000), Delta(0), SysEx(GsResetMessage()), Delta(300), NoteOn(0, 60, 100),
                Delta(2000), NoteOff(0, 60), Delta(0), EndOfTrack()})
        .Track({Delta(0), Port(1), Delta(300), NoteOn(9, 36, 120), Delta(1000), NoteOn(9, 38, 120), Delta(0),
                EndOfTrack()})
        .Build();
}

// Puts "/c" before the song, which the argument lists for TimidiCP.exe below leave out. pluginPid
// names the process whose end makes the renderer leave.
std::vector<std::string> S4Arguments(const std::filesystem::path& exe, const std::filesystem::path& song,
                                     std::uint32_t pluginPid, const std::string& link)
{
    return {exe.string(), "/c", song.string(), "", std::to_string(pluginPid), link};
}

TEST(RendererProgram, ServesASongAndExitsAfterShutDown)
{
    ScratchFolder folder;
    folder.WriteText("velmidi-renderer.ini", "engine=tone\n");
    const auto exe = LinkRenderer(folder, "TimidiS4.exe");
    const auto song = folder.WriteFile("song.mid", TwoSecondSong());
    // Declared after the folder and so destroyed before it: a renderer still running is ended
    // before its files go away.
    ProtocolClient client(UniqueLinkName());
    ASSERT_TRUE(client.Spawn(exe, S4Arguments(exe, song, platform::CurrentProcessId(), client.LinkName())));
    ASSERT_EQ(client.AwaitAnswer(), ProtocolClient::kAnswered);
    ASSERT_TRUE(client.Connect());
    ASSERT_EQ(client.ExchangeFormat(48000), ProtocolClient::kAnswered);
    EXPECT_EQ(client.Block()->command, kPlay);
    EXPECT_EQ(client.Block()->sampleRate, 48000u);
    const std::vector<std::int16_t> pcm = client.PullSong();
    EXPECT_EQ(client.Block()->command, kStop);
    // Two seconds at 48000 Hz are 96000 frames, and the samples are halved because each frame
    // holds two.
    EXPECT_GE(pcm.size() / 2, 2u * 48000u);
    int peak = 0;
    for (std::int16_t v : pcm) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_GT(peak, 1000);
    EXPECT_TRUE(client.ShutDown());
}

// One whole session with the renderer configured by iniText; the PCM.
std::vector<std::int16_t> RenderWithConfig(const std::string& iniText)
{
    ScratchFolder folder;
    folder.WriteText("velmidi-renderer.ini", iniText);
    const auto exe = LinkRenderer(folder, "TimidiS4.exe");
    const auto song = folder.WriteFile("song.mid", TwoSecondSong());
    ProtocolClient client(UniqueLinkName());
    // Failures return an empty vector, since a gtest ASSERT cannot be used in a function that
    // returns a value. The caller has to check for it.
    if (!client.Spawn(exe, S4Arguments(exe, song, platform::CurrentProcessId(), client.LinkName())))
        return {};
    if (client.AwaitAnswer() != ProtocolClient::kAnswered || !client.Connect()) return {};
    if (client.ExchangeFormat(44100) != ProtocolClient::kAnswered) return {};
    std::vector<std::int16_t> pcm = client.PullSong();
    EXPECT_TRUE(client.ShutDown());
    return pcm;
}

TEST(RendererProgram, SoundFontNoneIsTheToneEngine)
{
    const std::vector<std::int16_t> tone = RenderWithConfig("engine=tone\n");
    // Two failed sessions would both give empty vectors and compare equal, so the first must hold
    // more than 44100 samples, half a second of stereo.
    ASSERT_GT(tone.size(), 44100u);
    // Compares sample for sample, which relies on the tone engine giving the same output on every
    // run.
    EXPECT_EQ(RenderWithConfig("soundfont=none\n"), tone);
}

// Only the built-in default may fall back to the tone engine: a SoundFont
// the file names that does not load leaves the plug-in no format, so its
// launch fails, and the reason goes into the report.
TEST(RendererProgram, ASoundFontTheFileNamesMustLoad)
{
    ScratchFolder folder;
    const auto report = folder.Path() / "report.txt";
    folder.WriteText("velmidi-renderer.ini",
                     "soundfont=/nonexistent/velmidi/none.sf2\nreport=" + report.string() + "\n");
    const auto exe = LinkRenderer(folder, "TimidiS4.exe");
    const auto song = folder.WriteFile("song.mid", TwoSecondSong());
    ProtocolClient client(UniqueLinkName());
    ASSERT_TRUE(client.Spawn(exe, S4Arguments(exe, song, platform::CurrentProcessId(), client.LinkName())));
    // The start-up answer still comes. The failure shows only in the format exchange, as zero
    // format flags together with Stop.
    ASSERT_EQ(client.AwaitAnswer(), ProtocolClient::kAnswered);
    ASSERT_TRUE(client.Connect());
    ASSERT_EQ(client.ExchangeFormat(44100), ProtocolClient::kAnswered);
    EXPECT_EQ(client.Block()->formatFlags, 0u);
    EXPECT_EQ(client.Block()->command, kStop);
    EXPECT_TRUE(client.ShutDown());
    // Read only after ShutDown has waited for the renderer to exit, so that the report is
    // complete.
    std::ifstream in(report);
    std::string line;
    std::getline(in, line);
    // rfind with position 0 tests for a prefix, so whatever reason follows on the line is left
    // open.
    EXPECT_EQ(
        line.rfind("failed the SoundFont /nonexistent/velmidi/none.sf2 (asked for by velmidi-renderer.ini)",
                   0),
        0u)
        << line;
}

// The renderer is told to watch a separate sleeping process, because ending the test's own process
// would end the test. ShutDown is not called, so the exit has to come from the renderer noticing
// the loss.
TEST(RendererProgram, LeavesWhenThePluginProcessEnds)
{
    ScratchFolder folder;
    folder.WriteText("velmidi-renderer.ini", "engine=tone\n");
    const auto exe = LinkRenderer(folder, "TimidiCP.exe");
    const auto song = folder.WriteFile("song.mid", TwoSecondSong());
    // A stand-in plug-in process that we can end at will.
    platform::ProcessInfo standIn = {};
    const char16_t* sleepArgv[] = {u"/bin/sleep", u"60"};
    ASSERT_TRUE(platform::SpawnHidden(u"/bin/sleep", u"/bin/sleep 60", sleepArgv, 2, &standIn));
    ProtocolClient client(UniqueLinkName());
    ASSERT_TRUE(client.Spawn(
        exe, {exe.string(), song.string(), "", std::to_string(standIn.processId), client.LinkName()}));
    ASSERT_EQ(client.AwaitAnswer(), ProtocolClient::kAnswered);
    ASSERT_TRUE(client.Connect());
    ASSERT_EQ(client.ExchangeFormat(44100), ProtocolClient::kAnswered);
    // Polls without waiting. A renderer that had already left for another reason would make the
    // check after the termination meaningless.
    EXPECT_FALSE(client.ProcessEnded(0));
    platform::TerminateProcess(standIn.process, 1);
    EXPECT_TRUE(client.ProcessEnded(ProtocolClient::kWaitMs));
    platform::WaitAny(&standIn.process, 1, ProtocolClient::kWaitMs);
    platform::CloseHandle(standIn.process);
    if (standIn.thread) platform::CloseHandle(standIn.thread);
}

TEST(RendererProgram, ASongItCannotReadEndsItBeforeItsFirstAnswer)
{
    ScratchFolder folder;
    folder.WriteText("velmidi-renderer.ini", "engine=tone\n");
    const auto exe = LinkRenderer(folder, "TimidiCP.exe");
    const auto junk = folder.WriteFile("junk.mid", {'n', 'o', 't', ' ', 'M', 'I', 'D', 'I'});
    // One file exists but lacks the MThd header of a MIDI file, the other does not exist. Each
    // gets its own client and link name, so nothing carries over.
    for (const auto& song : {junk, folder.Path() / "missing.mid"}) {
        SCOPED_TRACE(song.string());
        ProtocolClient client(UniqueLinkName());
        ASSERT_TRUE(client.Spawn(exe, {exe.string(), song.string(), "",
                                       std::to_string(platform::CurrentProcessId()), client.LinkName()}));
        EXPECT_EQ(client.AwaitAnswer(), 0u);  // the process ended, no answer came
        // Without a start-up answer there is no complete link to open, so connecting must fail
        // too.
        EXPECT_FALSE(client.Connect());
    }
}

}  // namespace
}  // namespace velmidi::testing
