// The renderer program with FluidSynth and the default GM SoundFont: a short
// song is not silent, and its notes start where their events fall. Once
// through the protocol client (output from the first note on), once through
// the plug-in's own single-port decoder (leading silence put back).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/test_seam.h"
#include "protocol_client.h"
#include "renderer/renderer.h"
#include "support/smf_builder.h"
#include "synth/renderer_config.h"

namespace velmidi::testing {
namespace {

// FluidSynth starts a note at the next of its 64-frame internal blocks, and a
// claves sample takes a few milliseconds to rise above the threshold.
constexpr std::uint64_t kFluidBlockFrames = 64;
constexpr std::uint64_t kRiseFrames = 441;
constexpr std::uint32_t kFirstNoteMs = 400;
// Claves at 400, 1400 and 2650 ms, as frames from the first note (44.1 kHz).
constexpr std::uint64_t kOnsets[] = {0, 44100, 99225};

// Claves (key 75) at the three times; one tick is one millisecond.
Bytes ClavesSong()
{
    return SmfBuilder(0, 500)
        .Track({Delta(0), Tempo(500000), Delta(0), SysEx(GsResetMessage()), Delta(kFirstNoteMs),
                NoteOn(9, 75, 127), Delta(50), NoteOff(9, 75), Delta(950), NoteOn(9, 75, 127), Delta(50),
                NoteOff(9, 75), Delta(1200), NoteOn(9, 75, 127), Delta(50), NoteOff(9, 75), Delta(0),
                EndOfTrack()})
        .Build();
}

// Frame of the first sample at or above threshold from frame from on.
std::uint64_t FirstLoudFrame(const std::vector<std::int16_t>& pcm, std::uint64_t from, int threshold)
{
    for (std::uint64_t f = from; 2 * f + 1 < pcm.size(); ++f) {
        if (std::abs(pcm[2 * f]) >= threshold || std::abs(pcm[2 * f + 1]) >= threshold) return f;
    }
    return ~std::uint64_t{0};
}

// The three claves start at their frames, counted from offset.
void ExpectOnsets(const std::vector<std::int16_t>& pcm, std::uint64_t offset)
{
    int peak = 0;
    for (std::int16_t v : pcm) peak = std::max(peak, std::abs(static_cast<int>(v)));
    ASSERT_GT(peak, 1000) << "the song came out silent";
    const int threshold = peak / 20;
    EXPECT_EQ(FirstLoudFrame(pcm, 0, 1), FirstLoudFrame(pcm, offset, 1)) << "sound before the first note";
    std::uint64_t searchFrom = 0;
    for (std::uint64_t onset : kOnsets) {
        const std::uint64_t want = offset + onset;
        SCOPED_TRACE(want);
        const std::uint64_t got = FirstLoudFrame(pcm, searchFrom, threshold);
        EXPECT_GE(got, want);
        EXPECT_LE(got, want + kFluidBlockFrames + kRiseFrames);
        searchFrom = want + 22050;  // past this note's ring, before the next
    }
    // Each note is short: the song ends within its release tail.
    EXPECT_LT(pcm.size() / 2, offset + kOnsets[2] + 5u * 44100u);
}

class FluidRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!VELMIDI_HAVE_FLUIDSYNTH) GTEST_SKIP() << "built without FluidSynth";
        if (!std::filesystem::exists(synth::kDefaultSoundFont)) GTEST_SKIP() << "no default GM SoundFont";
        const char* engine = std::getenv("VELMIDI_ENGINE");
        if (engine && std::string(engine) == "tone") GTEST_SKIP() << "VELMIDI_ENGINE=tone";
        folder_.WriteText("velmidi-renderer.ini",
                          std::string("soundfont=") + synth::kDefaultSoundFont + "\n");
        exe_ = LinkRenderer(folder_, "TimidiCP.exe");
        song_ = folder_.WriteFile("claves.mid", ClavesSong());
    }

    ScratchFolder folder_;
    std::filesystem::path exe_;
    std::filesystem::path song_;
};

TEST_F(FluidRender, ThroughTheProtocolNotesStartAtTheirFramesFromTheFirstNote)
{
    ProtocolClient client(UniqueLinkName());
    ASSERT_TRUE(client.Spawn(exe_, {exe_.string(), song_.string(), "",
                                    std::to_string(platform::CurrentProcessId()), client.LinkName()}));
    ASSERT_EQ(client.AwaitAnswer(), ProtocolClient::kAnswered);
    ASSERT_TRUE(client.Connect());
    ASSERT_EQ(client.ExchangeFormat(44100), ProtocolClient::kAnswered);
    ASSERT_EQ(client.Block()->command, -1);
    const std::vector<std::int16_t> pcm = client.PullSong();
    EXPECT_TRUE(client.ShutDown());
    ExpectOnsets(pcm, 0);
}

TEST_F(FluidRender, ThroughThePluginsDecoderTheLeadingSilenceComesBack)
{
    // A renderer that stops answering fails the test instead of hanging it.
    platform::test::SetPromptSeam({true, platform::kIdYes, 0});
    renderer::RenderSettings settings = {};
    const std::u16string exe = exe_.u16string();
    exe.copy(settings.rendererPath, renderer::kPathUnits - 1);
    settings.multiportMode = -1;
    settings.skipSilence = 0;
    settings.sampleRate = 44100;
    mox::SoundInfo requested = {};
    requested.size = sizeof requested;
    auto* decoder = new renderer::VelmidiSinglePortDecoder();
    ASSERT_EQ(decoder->Launch(settings, &requested, song_.u16string().c_str(), kFirstNoteMs), 1u);
    EXPECT_EQ(decoder->info.sampleRate, 44100u);
    EXPECT_EQ(decoder->info.bitsPerSample, 16);
    std::vector<std::int16_t> pcm;
    std::vector<std::int16_t> chunk(2 * 3000);
    std::uint32_t frames;
    while ((frames = decoder->Render(chunk.data(), 3000)) > 0)
        pcm.insert(pcm.end(), chunk.begin(), chunk.begin() + 2 * frames);
    decoder->Release();
    platform::test::SetPromptSeam({false, 0, 0});
    ExpectOnsets(pcm, std::uint64_t{kFirstNoteMs} * 441 / 10);
}

}  // namespace
}  // namespace velmidi::testing
