// The renderer's own configuration: file lines and environment.

#include "synth/renderer_config.h"

#include <gtest/gtest.h>

namespace velmidi::synth {
namespace {

TEST(RendererConfig, DefaultsToFluidSynthWithTheDebianSoundFont)
{
    const RendererConfig config;
    EXPECT_EQ(config.engine, EngineChoice::Auto);
    EXPECT_EQ(config.soundFont, "/usr/share/sounds/sf2/default-GM.sf2");
    EXPECT_TRUE(config.dynamicSampleLoading);
}

TEST(RendererConfig, FileLinesSetTheEngineAndSoundFont)
{
    struct Case {
        const char* name;
        const char* text;
        EngineChoice engine;
        const char* soundFont;
        bool dynamic;
        std::size_t warnings;
    };
    const Case cases[] = {
        {"soundfont path", "soundfont = /sf/My Font.sf2\n", EngineChoice::Auto, "/sf/My Font.sf2", true, 0},
        {"soundfont none", "soundfont=none", EngineChoice::Tone, kDefaultSoundFont, true, 0},
        {"engine tone", "[renderer]\n# comment\n; other\n\nengine=tone\r\n", EngineChoice::Tone,
         kDefaultSoundFont, true, 0},
        {"dynamic loading off", "dynamic-sample-loading=0", EngineChoice::Auto, kDefaultSoundFont, false, 0},
        {"unknown key", "volume=3", EngineChoice::Auto, kDefaultSoundFont, true, 1},
        {"bad engine", "engine=timidity", EngineChoice::Auto, kDefaultSoundFont, true, 1},
        {"no equals sign", "soundfont", EngineChoice::Auto, kDefaultSoundFont, true, 1},
        {"empty soundfont", "soundfont=", EngineChoice::Auto, kDefaultSoundFont, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RendererConfig config;
        std::vector<std::string> warnings;
        ApplyConfigText(c.text, &config, &warnings);
        EXPECT_EQ(config.engine, c.engine);
        EXPECT_EQ(config.soundFont, c.soundFont);
        EXPECT_EQ(config.dynamicSampleLoading, c.dynamic);
        EXPECT_EQ(warnings.size(), c.warnings);
    }
}

TEST(RendererConfig, EnvironmentWinsOverTheFile)
{
    RendererConfig config;
    std::vector<std::string> warnings;
    ApplyConfigText("engine=tone\nsoundfont=/a.sf2\n", &config, &warnings);
    ApplyEnvironment("fluidsynth", "/b.sf2", &config, &warnings);
    EXPECT_EQ(config.engine, EngineChoice::FluidSynth);
    EXPECT_EQ(config.soundFont, "/b.sf2");
    ApplyEnvironment("tone", nullptr, &config, &warnings);
    EXPECT_EQ(config.engine, EngineChoice::Tone);
    EXPECT_EQ(config.soundFont, "/b.sf2");
    EXPECT_TRUE(warnings.empty());
    ApplyEnvironment("loud", "", &config, &warnings);
    EXPECT_EQ(warnings.size(), 1u);
}

}  // namespace
}  // namespace velmidi::synth
