// The renderer's own configuration: file lines and environment.

#include "synth/renderer_config.h"

#include <gtest/gtest.h>

namespace velmidi::synth {
namespace {

// Later tables rely on these defaults: a row that expects Auto, kDefaultSoundFont or
// kAutoPolyphony is checking that its input left a fresh config as it was.
TEST(RendererConfig, DefaultsToFluidSynthWithTheDebianSoundFont)
{
    const RendererConfig config;
    EXPECT_EQ(config.engine, EngineChoice::Auto);
    // Written out in full, so that a changed default fails here; the tables below compare with
    // kDefaultSoundFont and would follow such a change.
    EXPECT_EQ(config.soundFont, "/usr/share/sounds/sf2/default-GM.sf2");
    EXPECT_TRUE(config.dynamicSampleLoading);
    EXPECT_EQ(config.polyphony, kAutoPolyphony);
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
        // Zero unless a row names it. Refusals are kept in the config itself, while warnings go to
        // the caller's vector, so the two are counted apart.
        std::size_t refusals = 0;
    };
    // "soundfont=none" switches the engine to Tone and leaves the path at its default. The "engine
    // tone" row also shows that a section header, both comment styles, an empty line and a
    // trailing carriage return pass without a warning. An unknown key, a line without an equals
    // sign and an empty sound font each warn once, while a bad engine, gain or reverb value is
    // refused instead.
    const Case cases[] = {
        {"soundfont path", "soundfont = /sf/My Font.sf2\n", EngineChoice::Auto, "/sf/My Font.sf2", true, 0},
        {"soundfont none", "soundfont=none", EngineChoice::Tone, kDefaultSoundFont, true, 0},
        {"engine tone", "[renderer]\n# comment\n; other\n\nengine=tone\r\n", EngineChoice::Tone,
         kDefaultSoundFont, true, 0},
        {"dynamic loading off", "dynamic-sample-loading=0", EngineChoice::Auto, kDefaultSoundFont, false, 0},
        {"unknown key", "volume=3", EngineChoice::Auto, kDefaultSoundFont, true, 1},
        {"bad engine", "engine=timidity", EngineChoice::Auto, kDefaultSoundFont, true, 0, 1},
        {"bad gain", "gain=loud", EngineChoice::Auto, kDefaultSoundFont, true, 0, 1},
        {"gain out of range", "gain=400", EngineChoice::Auto, kDefaultSoundFont, true, 0, 1},
        {"bad reverb", "reverb=maybe", EngineChoice::Auto, kDefaultSoundFont, true, 0, 1},
        {"no equals sign", "soundfont", EngineChoice::Auto, kDefaultSoundFont, true, 1},
        {"empty soundfont", "soundfont=", EngineChoice::Auto, kDefaultSoundFont, true, 1},
    };
    // Config and warnings are made anew for each row, because ApplyConfigText writes over whatever
    // config it is handed and one row's settings would show in the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RendererConfig config;
        std::vector<std::string> warnings;
        ApplyConfigText(c.text, &config, &warnings);
        EXPECT_EQ(config.engine, c.engine);
        EXPECT_EQ(config.soundFont, c.soundFont);
        EXPECT_EQ(config.dynamicSampleLoading, c.dynamic);
        EXPECT_EQ(warnings.size(), c.warnings);
        EXPECT_EQ(config.refusals.size(), c.refusals);
    }
}

// The environment is applied second, to the same config, and replaces only what it names: gain
// goes from -6 to 3.5 and reverb from off to on, while chorus, for which the lookup returns null,
// keeps the file's value.
TEST(RendererConfig, SoundSettingsFromTheFileAndTheEnvironment)
{
    RendererConfig config;
    std::vector<std::string> warnings;
    ApplyConfigText("gain=-6\nreverb=off\nchorus=on\nlog=quiet\n", &config, &warnings);
    EXPECT_EQ(config.gainDb, -6);
    // Comparing with an optional that holds false keeps an unset value from passing as "off".
    EXPECT_EQ(config.reverb, std::optional<bool>(false));
    EXPECT_EQ(config.chorus, std::optional<bool>(true));
    EXPECT_EQ(config.log, LogLevel::Quiet);
    // The lookup is passed in as a callable, so the test answers from a fixed list and never
    // touches the process environment. Null stands for a variable that is not set.
    ApplySoundEnvironment(
        [](const char* name) -> const char* {
            // Made a string first, since == between two C strings would compare their addresses.
            const std::string n = name;
            return n == "VELMIDI_GAIN"            ? "3.5"
                   : n == "VELMIDI_REVERB"        ? "on"
                   : n == "VELMIDI_REPORT"        ? "/r"
                   : n == "VELMIDI_SONG"          ? "songs/a.mid"
                   : n == "VELMIDI_SONGS_AT_ONCE" ? "4"
                                                  : nullptr;
        },
        &config, &warnings);
    EXPECT_EQ(config.gainDb, 3.5);
    EXPECT_EQ(config.reverb, std::optional<bool>(true));
    EXPECT_EQ(config.chorus, std::optional<bool>(true));
    EXPECT_EQ(config.reportPath, "/r");
    EXPECT_EQ(config.songName, "songs/a.mid");
    EXPECT_EQ(config.songsAtOnce, 4u);
    EXPECT_TRUE(warnings.empty());
    EXPECT_TRUE(config.refusals.empty());
}

// soundFontAskedBy follows the latest source that named a font, so the order of the calls matters:
// empty at first, then the file's name, then the variable's.
TEST(RendererConfig, ASoundFontNamedAnywhereIsAskedFor)
{
    RendererConfig config;
    std::vector<std::string> warnings;
    EXPECT_EQ(config.soundFontAskedBy, "");  // the default may fall back
    ApplyConfigText("soundfont=/a.sf2\n", &config, &warnings);
    EXPECT_EQ(config.soundFontAskedBy, kConfigFileName);
    // The three leading pointers are the engine, the sound font and the polyphony, in that order;
    // null leaves that setting alone.
    ApplyEnvironment(nullptr, "/b.sf2", nullptr, &config, &warnings);
    EXPECT_EQ(config.soundFontAskedBy, "VELMIDI_SOUNDFONT");
}

TEST(RendererConfig, EnvironmentWinsOverTheFile)
{
    RendererConfig config;
    std::vector<std::string> warnings;
    ApplyConfigText("engine=tone\nsoundfont=/a.sf2\n", &config, &warnings);
    ApplyEnvironment("fluidsynth", "/b.sf2", nullptr, &config, &warnings);
    EXPECT_EQ(config.engine, EngineChoice::FluidSynth);
    EXPECT_EQ(config.soundFont, "/b.sf2");
    // Only the engine is given here, so /b.sf2 from the call before must survive.
    ApplyEnvironment("tone", nullptr, nullptr, &config, &warnings);
    EXPECT_EQ(config.engine, EngineChoice::Tone);
    EXPECT_EQ(config.soundFont, "/b.sf2");
    EXPECT_TRUE(warnings.empty());
    // The empty sound font adds neither a warning nor a refusal here, whereas the file line
    // "soundfont=" does warn.
    ApplyEnvironment("loud", "", nullptr, &config, &warnings);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(config.refusals.size(), 1u);  // an engine it does not know is refused
}

// The accepted range is 1 to 65535; both ends and their nearest neighbours outside, 0 and 65536,
// are tried. A rejected value costs one warning and leaves the setting at auto, where a fresh
// config starts.
TEST(RendererConfig, PolyphonyIsAWholeNumberOfVoicesOrAuto)
{
    struct Case {
        const char* text;
        std::uint32_t polyphony;
        std::size_t warnings;
    };
    // The auto row sets 512 first, as auto on an untouched config would prove nothing. The
    // twenty-digit number does not fit in 64 bits and must be rejected, not wrapped into some
    // valid count.
    const Case cases[] = {
        {"polyphony=1024", 1024, 0},
        {"polyphony = 1", 1, 0},
        {"polyphony=65535", 65535, 0},
        {"polyphony=512\npolyphony=auto", kAutoPolyphony, 0},
        {"polyphony=0", kAutoPolyphony, 1},
        {"polyphony=65536", kAutoPolyphony, 1},
        {"polyphony=-256", kAutoPolyphony, 1},
        {"polyphony=many", kAutoPolyphony, 1},
        {"polyphony=99999999999999999999", kAutoPolyphony, 1},
        {"polyphony=", kAutoPolyphony, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RendererConfig config;
        std::vector<std::string> warnings;
        ApplyConfigText(c.text, &config, &warnings);
        EXPECT_EQ(config.polyphony, c.polyphony);
        EXPECT_EQ(warnings.size(), c.warnings);
    }
}

TEST(RendererConfig, PolyphonyFromTheEnvironmentWinsOverTheFile)
{
    RendererConfig config;
    std::vector<std::string> warnings;
    ApplyConfigText("polyphony=512\n", &config, &warnings);
    ApplyEnvironment(nullptr, nullptr, "2048", &config, &warnings);
    EXPECT_EQ(config.polyphony, 2048u);
    ApplyEnvironment(nullptr, nullptr, "", &config, &warnings);  // set but empty: left alone
    EXPECT_EQ(config.polyphony, 2048u);
    EXPECT_TRUE(warnings.empty());
    // A value that cannot be read keeps the 2048 already set; it does not fall back to the file's
    // 512 or to auto.
    ApplyEnvironment(nullptr, nullptr, "lots", &config, &warnings);
    EXPECT_EQ(config.polyphony, 2048u);
    // Fatal on purpose: the next line indexes the vector.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("VELMIDI_POLYPHONY"), std::string::npos);
}

// Same rules as for polyphony, with a range of 1 to 256. The auto row again sets a number first,
// so that its return to auto can be seen.
TEST(RendererConfig, ThreadsAreAWholeNumberOrAuto)
{
    struct Case {
        const char* text;
        std::uint32_t threads;
        std::size_t warnings;
    };
    const Case cases[] = {
        {"threads=4", 4, 0},
        {"threads = 1", 1, 0},
        {"threads=256", 256, 0},
        {"threads=8\nthreads=auto", kAutoThreads, 0},
        {"threads=0", kAutoThreads, 1},
        {"threads=257", kAutoThreads, 1},
        {"threads=-2", kAutoThreads, 1},
        {"threads=all", kAutoThreads, 1},
        {"threads=", kAutoThreads, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RendererConfig config;
        std::vector<std::string> warnings;
        ApplyConfigText(c.text, &config, &warnings);
        EXPECT_EQ(config.threads, c.threads);
        EXPECT_EQ(warnings.size(), c.warnings);
    }
}

TEST(RendererConfig, ThreadsFromTheEnvironmentWinOverTheFile)
{
    RendererConfig config;
    std::vector<std::string> warnings;
    ApplyConfigText("threads=2\n", &config, &warnings);
    // The thread count comes through the lookup of ApplySoundEnvironment, not as an argument of
    // ApplyEnvironment as the polyphony does.
    ApplySoundEnvironment(
        [](const char* name) -> const char* {
            return std::string(name) == "VELMIDI_THREADS" ? "6" : nullptr;
        },
        &config, &warnings);
    EXPECT_EQ(config.threads, 6u);
    EXPECT_TRUE(warnings.empty());
}

TEST(RendererConfig, AutoSharesTheProcessorsAmongTheRenderers)
{
    struct Case {
        const char* name;
        std::uint32_t threads, processors, renderers, want;
        // One song at a time unless a row says otherwise, which leaves the share of each renderer
        // unchanged.
        std::uint32_t songsAtOnce = 1;
    };
    // On auto the share is processors / (renderers * songsAtOnce) in whole numbers: 15 / 4 gives
    // 3, and 8 / (2 * 2) gives 2. A share of 0, as from 4 / 8, is raised to 1, zero renderers
    // count as one, and kMaxThreads is the upper bound. A count that was asked for skips all of
    // this, so 12 stays 12 on two processors.
    const Case cases[] = {
        {"one renderer takes every processor", kAutoThreads, 6, 1, 6},
        {"eight renderers on eight processors take one each", kAutoThreads, 8, 8, 1},
        {"eight renderers on four processors still get one each", kAutoThreads, 4, 8, 1},
        {"three renderers on fifteen processors take five each", kAutoThreads, 15, 3, 5},
        {"the remainder is left over", kAutoThreads, 15, 4, 3},
        {"no renderer counted is one", kAutoThreads, 4, 0, 4},
        {"a count asked for is kept", 3, 15, 8, 3},
        {"even beyond the processors", 12, 2, 1, 12},
        {"auto is bounded", kAutoThreads, 1000, 1, kMaxThreads},
        {"the first song of two leaves the second its half", kAutoThreads, 8, 1, 4, 2},
        {"the second, with both running, takes a quarter", kAutoThreads, 8, 2, 2, 2},
        {"four songs of two ports on eight processors: one each", kAutoThreads, 8, 2, 1, 4},
        {"a count asked for is kept in a batch too", 3, 8, 2, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResolveThreads(c.threads, c.processors, c.renderers, c.songsAtOnce), c.want);
    }
}

}  // namespace
}  // namespace velmidi::synth
