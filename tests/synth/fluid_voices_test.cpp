// FluidSynth's voices: how many the renderer gives it, and the count of the
// voices it loses when a song wants more, with the line that tells the user.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "synth/fluid_engine.h"
#include "synth/renderer_config.h"
#include "synth/voice_summary.h"

namespace velmidi::synth {
namespace {

TEST(FluidPolyphony, TwoHundredFiftySixVoicesForEachSixteenChannelsUnlessAsked)
{
    struct Case {
        std::uint32_t asked;
        std::uint32_t channels;
        std::uint32_t voices;
    };
    const Case cases[] = {
        {0, 16, 256},   {0, 32, 512},     {0, 64, 1024},
        {0, 256, 4096}, {0, 0, 256},      {0, 40, 768},
        {100, 64, 100}, {4096, 16, 4096}, {70000, 16, kFluidMaxPolyphony},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.asked << " asked, " << c.channels << " channels");
        EXPECT_EQ(FluidPolyphony(c.asked, c.channels), c.voices);
    }
}

TEST(VoiceLossSummary, SaysWhatWasLostAndWhereToAskForMore)
{
    const std::string more =
        "; raise VELMIDI_POLYPHONY (velmidi render --polyphony), or polyphony= in velmidi-renderer.ini";
    EXPECT_EQ(VoiceLossSummary({}, 256), "");
    EXPECT_EQ(VoiceLossSummary({12, 0}, 256),
              "the song needs more than 256 voices: 12 voices were taken from sounding notes" + more);
    EXPECT_EQ(
        VoiceLossSummary({1, 1}, 1),
        "the song needs more than 1 voice: 1 voice was taken from sounding notes and 1 note got no voice" +
            more);
    EXPECT_EQ(VoiceLossSummary({0, 3}, 0), "the song needs more voices: 3 notes got no voice" + more);
}

class FluidVoices : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!VELMIDI_HAVE_FLUIDSYNTH) GTEST_SKIP() << "built without FluidSynth";
        if (!std::filesystem::exists(kDefaultSoundFont)) GTEST_SKIP() << "no default GM SoundFont";
    }

    std::unique_ptr<SynthEngine> Make(std::uint32_t polyphony, std::uint32_t channels)
    {
        std::string error;
        FluidOptions options;
        options.soundFont = kDefaultSoundFont;
        options.channelCount = channels;
        options.polyphony = polyphony;
        auto engine = CreateFluidEngine(options, &error);
        EXPECT_NE(engine, nullptr) << error;
        return engine;
    }

    // Piano notes one 64-frame block apart, each on a new key, all held.
    static void PlayHeldNotes(SynthEngine& engine, int count)
    {
        std::vector<std::int16_t> pcm(2 * 64);
        for (int i = 0; i < count; ++i) {
            engine.ShortMessage(0, 0x90, static_cast<std::uint8_t>(30 + i), 100);
            engine.Render(pcm.data(), 64);
        }
    }
};

TEST_F(FluidVoices, TheSynthGetsTheVoicesOfTheChannelsItServes)
{
    auto four = Make(kAutoPolyphony, 64);
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(four->Polyphony(), 1024u);
    four.reset();
    auto asked = Make(300, 16);
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->Polyphony(), 300u);
}

TEST_F(FluidVoices, VoicesTakenFromSoundingNotesAreCounted)
{
    auto few = Make(8, 16);
    ASSERT_NE(few, nullptr);
    PlayHeldNotes(*few, 20);  // a piano note takes two voices here
    EXPECT_GT(few->VoicesLost().stolen, 0u);
    few.reset();
    // A new engine counts from nothing, and enough voices lose none.
    auto enough = Make(kAutoPolyphony, 16);
    ASSERT_NE(enough, nullptr);
    PlayHeldNotes(*enough, 20);
    EXPECT_EQ(enough->VoicesLost().stolen, 0u);
    EXPECT_EQ(enough->VoicesLost().failed, 0u);
}

TEST_F(FluidVoices, NotesThatFindNoVoiceAreCounted)
{
    auto few = Make(4, 16);
    ASSERT_NE(few, nullptr);
    // Started in one block, none of the sounding voices may be taken.
    for (int key = 40; key < 60; ++key) few->ShortMessage(0, 0x90, static_cast<std::uint8_t>(key), 100);
    std::vector<std::int16_t> pcm(2 * 64);
    few->Render(pcm.data(), 64);
    EXPECT_GT(few->VoicesLost().failed, 0u);
}

}  // namespace
}  // namespace velmidi::synth
