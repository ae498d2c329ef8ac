// The renderer's sound variables: what each sound setting becomes, and a
// scope that sets them for one Open and puts the environment back.
#include "hosting/renderer_variables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace velmidi::host {
namespace {

// An unset variable gives nullopt and one set to nothing gives an empty string, a difference the
// scope test relies on. The text is copied, so a later change to the environment cannot alter a
// value already read.
std::optional<std::string> Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

TEST(RendererVariables, EachSoundSettingBecomesTheRenderersVariable)
{
    // A relative SoundFont path is expected to come out absolute, resolved against the current
    // folder; "/b.sf2" is absolute already and stays as it is.
    const std::string font = (std::filesystem::current_path() / "a.sf2").string();
    struct Case {
        const char* name;
        // Points at one of the locals below, which must outlive the table.
        const RendererSound* sound;
        RendererVariables want;
    };
    const RendererSound nothing;
    RendererSound fontAndTone;
    fontAndTone.soundFonts = {"a.sf2"};
    fontAndTone.engine = "tone";
    RendererSound everything;
    everything.gainDb = -12.5;
    everything.reverb = "off";
    everything.chorus = "on";
    everything.polyphony = 64;
    everything.threads = "3";
    everything.log = "quiet";
    RendererSound autoVoices;
    autoVoices.polyphony = 0;
    RendererSound autoThreads;
    autoThreads.threads = "auto";
    RendererSound twoFonts;
    twoFonts.soundFonts = {"a.sf2", "/b.sf2"};
    // Each font path is followed by a line break, the last one too. Fonts without an engine bring
    // in "fluidsynth", while an engine given by name is kept. The whole result is compared, so a
    // variable for a setting nobody made would fail the row.
    const Case cases[] = {
        {"nothing asked", &nothing, {}},
        {"a SoundFont asks for FluidSynth",
         &twoFonts,
         {{"VELMIDI_SOUNDFONT", font + "\n/b.sf2\n"}, {"VELMIDI_ENGINE", "fluidsynth"}}},
        {"an engine named wins",
         &fontAndTone,
         {{"VELMIDI_SOUNDFONT", font + "\n"}, {"VELMIDI_ENGINE", "tone"}}},
        {"the rest",
         &everything,
         {{"VELMIDI_GAIN", "-12.5"},
          {"VELMIDI_REVERB", "off"},
          {"VELMIDI_CHORUS", "on"},
          {"VELMIDI_POLYPHONY", "64"},
          {"VELMIDI_THREADS", "3"},
          {"VELMIDI_LOG", "quiet"}}},
        {"no voices given: the renderer's auto", &autoVoices, {{"VELMIDI_POLYPHONY", "auto"}}},
        {"threads auto: each renderer's share", &autoThreads, {{"VELMIDI_THREADS", "auto"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VariablesFor(*c.sound), c.want);
    }
}

TEST(RendererVariables, AScopeSetsItsVariablesAndPutsTheOldOnesBack)
{
    ::setenv("VELMIDI_TEST_HELD", "before", 1);
    ::unsetenv("VELMIDI_TEST_UNSET");
    {
        // One variable has an old value and the other has none, which covers both ways of putting
        // things back. The inner braces end the scope's life before the checks that follow.
        const RendererVariablesScope scope(
            RendererVariables{{"VELMIDI_TEST_HELD", "during"}, {"VELMIDI_TEST_UNSET", "set"}});
        EXPECT_EQ(Variable("VELMIDI_TEST_HELD"), "during");
        EXPECT_EQ(Variable("VELMIDI_TEST_UNSET"), "set");
    }
    EXPECT_EQ(Variable("VELMIDI_TEST_HELD"), "before");
    // It must be gone again, not left behind as an empty string.
    EXPECT_EQ(Variable("VELMIDI_TEST_UNSET"), std::nullopt);
    // One after another, as the songs of a batch open: each sees its own alone.
    for (const char* value : {"one", "two"}) {
        // Destroyed at the end of each pass, so "one" is taken back before "two" is set.
        const RendererVariablesScope scope(RendererVariables{{"VELMIDI_TEST_UNSET", value}});
        EXPECT_EQ(Variable("VELMIDI_TEST_UNSET"), value);
    }
    EXPECT_EQ(Variable("VELMIDI_TEST_UNSET"), std::nullopt);
    ::unsetenv("VELMIDI_TEST_HELD");
}

}  // namespace
}  // namespace velmidi::host
