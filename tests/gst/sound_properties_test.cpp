// velmididec's sound properties: gst-inspect-1.0 lists them with their
// defaults, and they change the sound of the element's own songs only, even
// with two elements playing at once in one process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "gst_harness.h"

namespace velmidi::testing {
namespace {

constexpr char kDefaultSoundFont[] = "/usr/share/sounds/sf2/default-GM.sf2";

bool CanPlayFluidSynth()
{
    return VELMIDI_HAVE_FLUIDSYNTH && std::filesystem::exists(kDefaultSoundFont);
}

// The level of the first frames of 16-bit PCM in dB of full scale; -inf for silence.
double LevelDb(const RawAudio& audio, std::size_t frames)
{
    EXPECT_EQ(audio.format, "S16LE");
    EXPECT_EQ(audio.channels, 2);
    double sum = 0;
    const std::size_t samples = std::min(audio.bytes.size() / 2, frames * 2);
    for (std::size_t i = 0; i < samples; ++i) {
        std::int16_t s;
        std::memcpy(&s, audio.bytes.data() + 2 * i, 2);
        sum += static_cast<double>(s) * s;
    }
    return 10 * std::log10(sum / static_cast<double>(samples) / (32768.0 * 32768.0));
}

class GstSoundProperties : public GstSandbox {
protected:
    GstElement* Decoding(const std::filesystem::path& song, const std::string& properties)
    {
        GError* error = nullptr;
        GstElement* pipeline = gst_parse_launch(("filesrc location=" + LaunchQuote(song) + " ! velmididec " +
                                                 properties + " ! appsink name=out sync=false")
                                                    .c_str(),
                                                &error);
        EXPECT_EQ(error, nullptr) << (error != nullptr ? error->message : "");
        g_clear_error(&error);
        return pipeline;
    }
    static void Finish(GstElement* pipeline)
    {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
};

TEST_F(GstSoundProperties, InspectListsThemWithTheirDefaults)
{
    const RunResult run = RunProgram(VELMIDI_GST_INSPECT, "velmididec");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    struct Case {
        const char* property;
        const char* shown;  // what follows the property's name, up to its default
    };
    const Case cases[] = {
        {"soundfont", "String. Default: null"},
        {"gain", "Range:             -60 -              20 Default:               0"},
        {"reverb", "Boolean. Default: true"},
        {"chorus", "Boolean. Default: true"},
        {"polyphony", "Integer. Range: 0 - 65535 Default: 0"},
        {"engine", "Default: 0, \"auto\""},
        {"threads", "Integer. Range: 0 - 256 Default: 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        const std::size_t at = run.out.find("\n  " + std::string(c.property) + " ");
        ASSERT_NE(at, std::string::npos) << run.out;
        // The entry's three lines: the name, its flags, its type and default.
        std::size_t end = at;
        for (int line = 0; line < 4 && end != std::string::npos; ++line) end = run.out.find('\n', end + 1);
        const std::size_t next = end;
        const std::string entry = run.out.substr(at, next - at);
        EXPECT_NE(entry.find(c.shown), std::string::npos) << entry;
    }
    for (const char* engine : {"(0): auto", "(1): fluidsynth", "(2): tone"})
        EXPECT_NE(run.out.find(engine), std::string::npos) << run.out;
}

TEST_F(GstSoundProperties, ASetPropertyReadsBackAndTheDefaultsAreTheRenderersOwn)
{
    GstElement* element = gst_element_factory_make("velmididec", nullptr);
    ASSERT_NE(element, nullptr);
    gchar* soundFont = nullptr;
    gdouble gain = 1;
    gboolean reverb = FALSE, chorus = FALSE;
    gint polyphony = 1, engine = 1, threads = 1;
    g_object_get(element, "soundfont", &soundFont, "gain", &gain, "reverb", &reverb, "chorus", &chorus,
                 "polyphony", &polyphony, "engine", &engine, "threads", &threads, nullptr);
    EXPECT_EQ(soundFont, nullptr);
    EXPECT_EQ(threads, 0);
    EXPECT_EQ(gain, 0.0);
    EXPECT_TRUE(reverb);
    EXPECT_TRUE(chorus);
    EXPECT_EQ(polyphony, 0);
    EXPECT_EQ(engine, 0);
    g_object_set(element, "soundfont", "/x.sf2", "gain", -12.5, "reverb", FALSE, "polyphony", 64, "threads",
                 3, nullptr);
    gst_util_set_object_arg(G_OBJECT(element), "engine", "tone");
    g_object_get(element, "soundfont", &soundFont, "gain", &gain, "reverb", &reverb, "chorus", &chorus,
                 "polyphony", &polyphony, "engine", &engine, "threads", &threads, nullptr);
    EXPECT_EQ(threads, 3);
    EXPECT_STREQ(soundFont, "/x.sf2");
    EXPECT_EQ(gain, -12.5);
    EXPECT_FALSE(reverb);
    EXPECT_TRUE(chorus);
    EXPECT_EQ(polyphony, 64);
    EXPECT_EQ(engine, 2);
    g_free(soundFont);
    gst_object_unref(element);
}

// Two pipelines play at once, one element at -12 dB and one as the renderer
// sets it: each sounds as its own properties say, measured from the PCM.
TEST_F(GstSoundProperties, GainChangesTheLevelOfItsOwnElementOnly)
{
    if (!CanPlayFluidSynth()) GTEST_SKIP() << "no FluidSynth or no GM SoundFont";
    const auto song = WriteSong("song.mid", OneNoteSong());
    // The harness asks for the tone engine, which has no gain: these ask for FluidSynth.
    const std::string fluid = "engine=fluidsynth reverb=false chorus=false";
    GstElement* soft = Decoding(song, fluid + " gain=-12");
    GstElement* plain = Decoding(song, fluid);
    ASSERT_NE(soft, nullptr);
    ASSERT_NE(plain, nullptr);
    RawAudio softAudio, plainAudio;
    std::thread other([&] { softAudio = PullAll(soft); });
    plainAudio = PullAll(plain);
    other.join();
    Finish(soft);
    Finish(plain);
    // The quieter song rings out to silence a little sooner: the notes are
    // measured, over the frames both hold.
    const std::size_t frames = std::min(softAudio.Frames(), plainAudio.Frames());
    ASSERT_GT(frames, 44100u);
    EXPECT_NEAR(LevelDb(plainAudio, frames) - LevelDb(softAudio, frames), 12.0, 0.5);
}

// The engine and soundfont properties choose what plays; a SoundFont that is
// no file ends the pipeline with an error naming it before anything starts.
TEST_F(GstSoundProperties, EngineAndSoundFontChooseWhatPlays)
{
    const auto song = WriteSong("song.mid", OneNoteSong());
    const RawAudio straight = StraightRender(song);  // the tone engine, as the harness asks
    GstElement* tone = Decoding(song, "engine=tone");
    ASSERT_NE(tone, nullptr);
    EXPECT_TRUE(PullAll(tone).bytes == straight.bytes);
    Finish(tone);

    GstElement* missing = Decoding(song, "soundfont=" + LaunchQuote(Path("missing.sf2")));
    ASSERT_NE(missing, nullptr);
    const Ending ending = RunToEnd(missing);
    EXPECT_TRUE(ending.error);
    EXPECT_NE(ending.message.find("missing.sf2 (the soundfont property) does not exist"), std::string::npos)
        << ending.message;
    gst_object_unref(missing);

    if (!CanPlayFluidSynth()) GTEST_SKIP() << "no FluidSynth or no GM SoundFont";
    GstElement* fluid = Decoding(song, std::string("soundfont=") + kDefaultSoundFont);
    ASSERT_NE(fluid, nullptr);
    const RawAudio played = PullAll(fluid);
    Finish(fluid);
    ASSERT_GT(played.Frames(), 44100u);
    EXPECT_FALSE(played.bytes == straight.bytes) << "the SoundFont did not ask for FluidSynth";
}

}  // namespace
}  // namespace velmidi::testing
