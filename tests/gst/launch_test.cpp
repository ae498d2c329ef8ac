// velmididec through the tools a user runs: gst-launch-1.0 writing a WAV
// gives the samples of a straight velmidi render, and gst-discoverer-1.0
// tells the song's length, its title and the path the plug-in took.
#include <gtest/gtest.h>

#include <vector>

#include "gst_harness.h"

namespace velmidi::testing {
namespace {

class GstLaunch : public GstSandbox {};

TEST_F(GstLaunch, WavencWritesTheSamplesOfAStraightRender)
{
    struct Case {
        const char* name;
        Bytes song;
        const char* settings;  // shared by velmidi and the element
        const char* format;    // the decoder's own: 16-bit direct, 64-bit float when mixed
    };
    const Case cases[] = {
        {"direct", OneNoteSong(), "", "S16LE"},
        {"split into two ports", TwoPortSong(), "MultiportMode=0\n", "F64LE"},
        {"one temporary file for both ports", TwoPortSong(), "MultiportMode=1\n", "S16LE"},
        {"lead-in skipped", OneNoteSong(), "SkipSilence=1\n", "S16LE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettings(c.settings);
        const auto song = WriteSong("song.mid", c.song);
        const RunResult run = RunProgram(VELMIDI_GST_LAUNCH,
                                         "-q filesrc location=song.mid ! velmididec ! "
                                         "wavenc ! filesink location=gst.wav");
        ASSERT_EQ(run.exitCode, 0) << run.out;
        const RawAudio element = ReadWavThroughGst(Path("gst.wav"));
        const RawAudio straight = StraightRender(song);
        EXPECT_EQ(element.format, c.format);
        EXPECT_EQ(element.format, straight.format);
        EXPECT_EQ(element.rate, straight.rate);
        EXPECT_EQ(element.channels, 2);
        ASSERT_GT(straight.Frames(), 44100u);  // the notes end at 1.5 s
        EXPECT_EQ(element.Frames(), straight.Frames());
        EXPECT_TRUE(element.bytes == straight.bytes) << "the samples differ";
    }
}

TEST_F(GstLaunch, DiscovererReportsTheSongsDurationAndTags)
{
    struct Case {
        const char* name;
        Bytes song;
        const char* duration;            // the last event's time
        const char* path;                // the comment tag: the path the plug-in took
        const char* title;               // the first track's name, when it has one
        std::vector<const char*> words;  // the song's copyright and text, and the encoder
    };
    const Bytes named =
        SmfBuilder(0, 480)
            .Track({Delta(0), Text(3, "Velmidi Test Tune"), Delta(0), Text(2, "(C) Tune Maker"), Delta(0),
                    Text(1, "A test"), Delta(0), SysEx(GmSystemOnMessage()), Delta(480), NoteOn(0, 60, 100),
                    Delta(960), NoteOff(0, 60), Delta(0), EndOfTrack()})
            .Build();
    const Case cases[] = {
        {"direct, from the decoder",
         OneNoteSong(),
         "Duration: 0:00:01.500000000",
         "velmidi.mox: direct",
         nullptr,
         {"encoder: velmidi"}},
        {"one temporary file, from the census",
         TwoPortSong(),
         "Duration: 0:00:01.500000000",
         "velmidi.mox: one temporary file holding all 2 ports",
         nullptr,
         {}},
        {"a longer song", ScaleSong(), "Duration: 0:00:04.000000000", "velmidi.mox: direct", nullptr, {}},
        {"a named song",
         named,
         "Duration: 0:00:01.500000000",
         "velmidi.mox: direct",
         "title: Velmidi Test Tune",
         {"copyright: (C) Tune Maker", "description: A test", "encoder: velmidi"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto song = WriteSong("song.mid", c.song);
        const RunResult run = RunProgram(VELMIDI_GST_DISCOVERER, "-v " + Quote(song));
        EXPECT_EQ(run.exitCode, 0) << run.out;
        EXPECT_NE(run.out.find(c.duration), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(c.path), std::string::npos) << run.out;
        const auto title = run.out.find(c.title != nullptr ? c.title : "title:");
        EXPECT_EQ(title != std::string::npos, c.title != nullptr) << run.out;
        for (const char* word : c.words) EXPECT_NE(run.out.find(word), std::string::npos) << run.out;
        if (c.words.size() < 2) {
            EXPECT_EQ(run.out.find("copyright:"), std::string::npos) << run.out;
        }
    }
}

}  // namespace
}  // namespace velmidi::testing
