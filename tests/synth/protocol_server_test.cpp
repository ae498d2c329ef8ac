// The protocol server in this process, on its own thread, against the test
// plug-in side: format exchange, blocks, end of song, stop, restart and
// shut-down, with the tone engine.

#include "synth/protocol_server.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <thread>

#include "protocol_client.h"
#include "support/smf_builder.h"
#include "synth/exit_codes.h"
#include "synth/tone_engine.h"

namespace velmidi::synth {
namespace {

using namespace velmidi::testing;
using renderer::RendererKind;

constexpr std::int32_t kPlay = -1;
constexpr std::int32_t kStop = -2;

// First note at 1000 ms, last note-off at 2000 ms (one tick = one ms).
Bytes ShortSong(std::uint8_t key)
{
    return SmfBuilder(0, 500)
        .Track({Delta(0), Tempo(500000), Delta(0), Program(0, 16), Delta(1000), NoteOn(0, key, 100),
                Delta(500), NoteOn(9, 38, 100), Delta(500), NoteOff(0, key), Delta(0), EndOfTrack()})
        .Build();
}

int Peak(const std::vector<std::int16_t>& pcm, std::size_t from, std::size_t count)
{
    int peak = 0;
    for (std::size_t i = from; i < from + count && i < pcm.size(); ++i)
        peak = std::max(peak, std::abs(pcm[i]));
    return peak;
}

// A server on its own thread, as the program runs it.
class ServerThread {
public:
    ServerThread(RendererKind kind, const std::string& midiPath, const std::string& link,
                 std::uint32_t formatWaitMs = kFormatWaitMs)
        : player_(kind)
    {
        commandLine_ = CommandLine{kind, midiPath, platform::CurrentProcessId(), link};
        std::string error;
        loaded_ = player_.LoadFile(midiPath, &error);
        thread_ = std::thread([this, formatWaitMs] {
            auto tone = [this](std::uint32_t rate, std::uint32_t channels) {
                std::lock_guard<std::mutex> lock(mutex_);
                made_.push_back(rate);
                return std::unique_ptr<SynthEngine>(new ToneEngine(rate, channels));
            };
            ProtocolServer server(commandLine_, player_, tone, formatWaitMs);
            std::string error;
            result_ = server.Open(&error);
            if (result_ == kExitOk) result_ = server.Serve(&error);
        });
    }
    int Join()
    {
        thread_.join();
        return result_;
    }
    bool Loaded() const { return loaded_; }
    // The rate of every engine the server made, in order.
    std::vector<std::uint32_t> EnginesMade()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return made_;
    }

private:
    std::mutex mutex_;
    std::vector<std::uint32_t> made_;
    CommandLine commandLine_;
    SongPlayer player_;
    bool loaded_ = false;
    int result_ = -1;
    std::thread thread_;
};

struct Session {
    Session(RendererKind kind, const std::filesystem::path& song)
        : client(UniqueLinkName()), server(kind, song.string(), client.LinkName())
    {
    }
    ProtocolClient client;
    ServerThread server;
};

TEST(ProtocolServer, PlaysTheSongFromItsFirstNoteAndLeavesOnShutDown)
{
    ScratchFolder folder;
    Session s(RendererKind::TimidiCP, folder.WriteFile("song.mid", ShortSong(60)));
    ASSERT_TRUE(s.server.Loaded());
    ASSERT_EQ(s.client.AwaitAnswer(), ProtocolClient::kAnswered);
    ASSERT_TRUE(s.client.Connect());
    renderer::SharedBlock& block = *s.client.Block();
    EXPECT_EQ(block.nameOffset, kNameSlotOffset);
    EXPECT_GE(s.client.ViewBytes(), kMappingBytes);

    ASSERT_EQ(s.client.ExchangeFormat(48000), ProtocolClient::kAnswered);
    EXPECT_EQ(block.command, kPlay);
    EXPECT_EQ(block.sampleRate, 44100u);  // TimidiCP plays 44100 only
    EXPECT_EQ(block.formatFlags, renderer::kFormat16Bit);

    ASSERT_EQ(s.client.Exchange(), ProtocolClient::kAnswered);
    const std::uint32_t firstSlot = block.dataOffset;
    EXPECT_TRUE(firstSlot == kPcmOffset || firstSlot == kPcmOffset + kBlockBytes) << firstSlot;
    EXPECT_EQ(block.dataLength, kBlockBytes);
    const auto* samples = reinterpret_cast<const std::int16_t*>(s.client.View() + block.dataOffset);
    std::vector<std::int16_t> pcm(samples, samples + 2 * kBlockFrames);
    EXPECT_GT(Peak(pcm, 0, 2 * 64), 0);  // no leading silence: the note starts the output
    // The next block comes in the other slot, so the one just handed out is
    // never written while the plug-in copies it.
    ASSERT_EQ(s.client.Exchange(), ProtocolClient::kAnswered);
    EXPECT_NE(block.dataOffset, firstSlot);
    samples = reinterpret_cast<const std::int16_t*>(s.client.View() + block.dataOffset);
    pcm.insert(pcm.end(), samples, samples + block.dataLength / 2);
    const std::vector<std::int16_t> rest = s.client.PullSong();
    EXPECT_EQ(block.command, kStop);
    pcm.insert(pcm.end(), rest.begin(), rest.end());
    // One second of notes, then the release tail.
    EXPECT_GE(pcm.size() / 2, 44100u);
    EXPECT_LT(pcm.size() / 2, 44100u + kTailMaxMs * 441 / 10 + kBlockFrames);
    EXPECT_EQ(Peak(pcm, pcm.size() - 2 * 64, 2 * 64), 0);  // the tail has died away

    s.client.ShutDown();
    EXPECT_EQ(s.server.Join(), kExitOk);
}

TEST(ProtocolServer, TimidiS4SettlesOnFortyFourOrFortyEightKilohertz)
{
    struct Case {
        const char* name;
        RendererKind kind;
        std::uint32_t asked;
        std::uint32_t want;
    };
    const Case cases[] = {{"S4 48000", RendererKind::TimidiS4, 48000, 48000},
                          {"S4 44100", RendererKind::TimidiS4, 44100, 44100},
                          {"S4 96000", RendererKind::TimidiS4, 96000, 44100},
                          {"S4 0", RendererKind::TimidiS4, 0, 44100},
                          {"CP 48000", RendererKind::TimidiCP, 48000, 44100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(renderer::SampleRateToDeliver(c.kind, c.asked), c.want);
    }
    ScratchFolder folder;
    Session s(RendererKind::TimidiS4, folder.WriteFile("song.mid", ShortSong(60)));
    ASSERT_EQ(s.client.AwaitAnswer(), ProtocolClient::kAnswered);
    ASSERT_TRUE(s.client.Connect());
    ASSERT_EQ(s.client.ExchangeFormat(48000), ProtocolClient::kAnswered);
    EXPECT_EQ(s.client.Block()->sampleRate, 48000u);
    EXPECT_GE(s.client.PullSong().size() / 2, 48000u);
    s.client.ShutDown();
    EXPECT_EQ(s.server.Join(), kExitOk);
}

// The synth and its SoundFont are set up before the start-up answer, so that
// renderers started together set up side by side; a format at another rate
// makes it anew.
TEST(ProtocolServer, TheSynthIsMadeBeforeTheStartUpAnswerAndAgainOnlyForAnotherRate)
{
    struct Case {
        const char* name;
        RendererKind kind;
        std::uint32_t asked;
        std::vector<std::uint32_t> made;
    };
    const Case cases[] = {{"CP", RendererKind::TimidiCP, 44100, {44100}},
                          {"S4 44100", RendererKind::TimidiS4, 44100, {44100}},
                          {"S4 48000", RendererKind::TimidiS4, 48000, {44100, 48000}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        Session s(c.kind, folder.WriteFile("song.mid", ShortSong(60)));
        ASSERT_EQ(s.client.AwaitAnswer(), ProtocolClient::kAnswered);
        EXPECT_EQ(s.server.EnginesMade(), std::vector<std::uint32_t>{44100});
        ASSERT_TRUE(s.client.Connect());
        ASSERT_EQ(s.client.ExchangeFormat(c.asked), ProtocolClient::kAnswered);
        EXPECT_EQ(s.server.EnginesMade(), c.made);
        EXPECT_FALSE(s.client.PullSong().empty());
        s.client.ShutDown();
        EXPECT_EQ(s.server.Join(), kExitOk);
    }
}

TEST(ProtocolServer, RestartPlaysTheNamedSongFromItsStart)
{
    ScratchFolder folder;
    const auto first = folder.WriteFile("first.mid", ShortSong(60));
    const auto second = folder.WriteFile("second.mid", ShortSong(72));
    Session s(RendererKind::TimidiCP, first);
    ASSERT_EQ(s.client.AwaitAnswer(), ProtocolClient::kAnswered);
    ASSERT_TRUE(s.client.Connect());
    ASSERT_EQ(s.client.ExchangeFormat(44100), ProtocolClient::kAnswered);
    const std::vector<std::int16_t> whole = s.client.PullSong();

    // Stop in the middle, then restart the same song: the same PCM again.
    ASSERT_EQ(s.client.Restart(first.string()), ProtocolClient::kAnswered);  // after the end: no Stop needed
    EXPECT_EQ(s.client.Block()->command, kPlay);
    s.client.PullBlocks(3);
    ASSERT_EQ(s.client.Stop(), ProtocolClient::kAnswered);
    ASSERT_EQ(s.client.Restart(first.string()), ProtocolClient::kAnswered);
    EXPECT_EQ(s.client.PullSong(), whole);

    // Another file through the slot is another song.
    ASSERT_EQ(s.client.Restart(second.string()), ProtocolClient::kAnswered);
    const std::vector<std::int16_t> other = s.client.PullSong();
    EXPECT_FALSE(other.empty());
    EXPECT_NE(other, whole);

    // A file that is not there: no blocks, the end reported, the server still answers.
    ASSERT_EQ(s.client.Restart((folder.Path() / "missing.mid").string()), ProtocolClient::kAnswered);
    EXPECT_EQ(s.client.Block()->command, kStop);
    EXPECT_EQ(s.client.Block()->dataLength, 0u);

    s.client.ShutDown();
    EXPECT_EQ(s.server.Join(), kExitOk);
}

TEST(ProtocolServer, UnterminatedFileNameSlotIsReadWithinItsBounds)
{
    ScratchFolder folder;
    Session s(RendererKind::TimidiCP, folder.WriteFile("song.mid", ShortSong(60)));
    ASSERT_EQ(s.client.AwaitAnswer(), ProtocolClient::kAnswered);
    ASSERT_TRUE(s.client.Connect());
    ASSERT_EQ(s.client.ExchangeFormat(44100), ProtocolClient::kAnswered);
    ASSERT_EQ(s.client.Stop(), ProtocolClient::kAnswered);
    std::memset(s.client.View() + s.client.Block()->nameOffset, 'x', renderer::kNameSlotBytes);
    s.client.Block()->command = kPlay;
    ASSERT_EQ(s.client.Exchange(), ProtocolClient::kAnswered);
    EXPECT_EQ(s.client.Block()->command, kStop);
    s.client.ShutDown();
    EXPECT_EQ(s.server.Join(), kExitOk);
}

TEST(ProtocolServer, ShutDownBeforeTheFormatExchangeLeaves)
{
    ScratchFolder folder;
    Session s(RendererKind::TimidiCP, folder.WriteFile("song.mid", ShortSong(60)));
    ASSERT_EQ(s.client.AwaitAnswer(), ProtocolClient::kAnswered);
    ASSERT_TRUE(s.client.Connect());
    s.client.ShutDown();
    EXPECT_EQ(s.server.Join(), kExitOk);
}

TEST(ProtocolServer, LeavesWhenThePluginNeverAsksForTheFormat)
{
    // A plug-in whose launch failed after the start-up answer waits for the
    // renderer to end; the renderer must not wait for it in turn.
    ScratchFolder folder;
    ProtocolClient client(UniqueLinkName());
    ServerThread server(RendererKind::TimidiCP, folder.WriteFile("song.mid", ShortSong(60)).string(),
                        client.LinkName(), 50);
    ASSERT_EQ(client.AwaitAnswer(), ProtocolClient::kAnswered);
    EXPECT_EQ(server.Join(), kExitLink);
}

}  // namespace
}  // namespace velmidi::synth
