// velmididec in pipelines built here: playbin chooses it, seeks land on their
// frame and sound as the song does from there, a far seek gives way to a stop
// or a newer seek, bad input and a missing renderer end the pipeline with an
// error, and stopping mid-song leaves nothing behind.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <gst/app/gstappsrc.h>

#include "gst_harness.h"
#include "host/loop_songs.h"
#include "integration/timed_song.h"
#include "support/program_link.h"

namespace velmidi::testing {
namespace {

// Runs velmididec in pipelines inside the test process and checks either the frames it gives or
// the way the stream ends. A test writes settings and song into the sandbox and builds the
// pipeline from a launch string. It then pulls frames from the appsink named out, to compare with
// StraightRender of the same song, or runs to an Ending that holds eos, error, message and
// warnings. Settings go to disk before the pipeline starts. The rate here turns seconds into frame
// counts, so the renders compared must have it too.
constexpr std::size_t kRate = 44100;

// deep-element-added: appends " factory " of each element to the string.
void NoteFactory(GstBin*, GstBin*, GstElement* element, gpointer names)
{
    // The factory is borrowed from the element, so it is not released here. An element made
    // without a factory gives null.
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory != nullptr)
        *static_cast<std::string*>(names) += std::string(" ") + gst_plugin_feature_get_name(factory) + " ";
}

// Holds what the tests share for building and ending pipelines. The caller owns what Launch and
// Decoding return and must give it up, which Finish does.
class GstPipeline : public GstSandbox {
protected:
    // gst_parse_launch can return a partly built pipeline and an error together, so a pointer that
    // is not null proves little by itself. The error is checked here without ending the test; the
    // callers assert on the pointer.
    GstElement* Launch(const std::string& description)
    {
        GError* error = nullptr;
        GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
        EXPECT_EQ(error, nullptr) << (error != nullptr ? error->message : "");
        // Frees the error after its message has been used, and does nothing when it is still null.
        g_clear_error(&error);
        return pipeline;
    }
    // The song decoded into an appsink named out, or into sink.
    GstElement* Decoding(const std::filesystem::path& song,
                         const std::string& sink = "appsink name=out sync=false")
    {
        // The path is quoted for the launch parser, which would otherwise split it at a space.
        return Launch("filesrc location=" + LaunchQuote(song) + " ! velmididec name=dec ! " + sink);
    }
    // An element must be in NULL before its last reference goes. Going down to NULL also stops the
    // streaming threads, so nothing still runs when the pipeline is freed.
    void Finish(GstElement* pipeline)
    {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
};

TEST_F(GstPipeline, PlaybinChoosesVelmididecForAMidiFile)
{
    struct Case {
        const char* name;
        Bytes song;
    };
    // The same notes come bare and in a RIFF wrapper, because type finding gives the two different
    // media types and playbin must choose the element for both.
    const Case cases[] = {
        {"Standard MIDI File", OneNoteSong()},
        {"RMID (audio/riff-midi)", WrapRiff(OneNoteSong())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto song = WriteSong("song.mid", c.song);
        GstElement* playbin =
            Launch("playbin uri=" + Uri(song) +
                   " audio-sink=\"fakesink sync=false\" video-sink=\"fakesink sync=false\"");
        ASSERT_NE(playbin, nullptr);
        // playbin takes its decoding elements down at NULL: note them as they come.
        std::string added;
        // Connected before the pipeline runs: playbin adds its decoding elements on the way up,
        // and a later handler would miss them.
        g_signal_connect(playbin, "deep-element-added", G_CALLBACK(NoteFactory), &added);
        const Ending ending = RunToEnd(playbin);
        EXPECT_TRUE(ending.eos) << ending.message;
        // NoteFactory puts a space on both sides of a name, so these searches match whole factory
        // names and not part of a longer one.
        EXPECT_NE(added.find(" velmididec "), std::string::npos) << added;
        EXPECT_EQ(added.find(" midiparse "), std::string::npos) << added;
        gst_object_unref(playbin);
    }
}

// Organ notes, whose release has died away 450 ms after their note-off; port
// 0: 250-500, 64 held from heldFromMs to 2000, 3000-3200; with two ports,
// port 1 plays 600-900. heldFromMs moves the held note's start: a seek into
// it strikes it there, as that song plays it.
Bytes HeldNoteSong(bool twoPorts, std::uint32_t heldFromMs = 1000)
{
    std::vector<TimedEvent> port0 = {{0, Program(0, 16)},    {250, NoteOn(0, 60, 100)},
                                     {500, NoteOff(0, 60)},  {heldFromMs, NoteOn(0, 64, 90)},
                                     {2000, NoteOff(0, 64)}, {3000, NoteOn(0, 67, 100)},
                                     {3200, NoteOff(0, 67)}};
    if (!twoPorts) return SongOf({PortTrack(0, port0)});
    return SongOf({PortTrack(0, port0), PortTrack(1, OrganNote(600, 900, 72))});
}

TEST_F(GstPipeline, SeeksLandOnTheirFrameAndSoundAsTheSongFromThere)
{
    struct Case {
        const char* name;
        const char* renderer;  // a faulty renderer offering no seek of its own; null: ours, which seeks
        Bytes song;
        Bytes reference;       // its straight render is what follows the target; empty: the song's
        double playedSeconds;  // pulled before the seek
        double targetSeconds;
        bool throughPlaybin;  // as gst-play-1.0 and desktop players seek: from the sink up
    };
    const Case cases[] = {
        {"direct, back to 0", nullptr, HeldNoteSong(false), {}, 2.5, 0.0, false},
        {"direct, back into the held note", nullptr, HeldNoteSong(false), HeldNoteSong(false, 1750), 3.0,
         1.75, false},
        {"direct, forward into the held note", nullptr, HeldNoteSong(false), HeldNoteSong(false, 1250), 0.5,
         1.25, false},
        {"direct, forward into a rest", nullptr, HeldNoteSong(false), {}, 0.5, 2.6, false},
        {"split, back to 0", nullptr, HeldNoteSong(true), {}, 1.0, 0.0, false},
        {"split, forward into the held note", nullptr, HeldNoteSong(true), HeldNoteSong(true, 1500), 0.25,
         1.5, false},
        {"playbin, back into the held note", nullptr, HeldNoteSong(false), HeldNoteSong(false, 1250), 3.0,
         1.25, true},
        {"playbin, forward into a rest", nullptr, HeldNoteSong(false), {}, 0.5, 2.6, true},
        // The renderer's stream counts its bytes: a block dropped twice or
        // not at all shows, as does a restart that is not one.
        {"no seek in the renderer, forward",
         "pattern.exe",
         SongOf({PortTrack(0, OrganNote(250, 1500))}),
         {},
         0.25,
         1.0,
         false},
        {"no seek in the renderer, back",
         "pattern.exe",
         SongOf({PortTrack(0, OrganNote(250, 1500))}),
         {},
         1.25,
         0.5,
         false},
    };
    constexpr std::size_t kCompared = kRate / 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string settings = "MultiportMode=0\n";  // a song of two ports is split and mixed
        if (c.renderer != nullptr) {
            LinkProgram(VELMIDI_FAULTY_RENDERER, Path(c.renderer));
            settings += "TimidiCPPath=" + Path(c.renderer).string() + "\n";
        }
        WriteSettings(settings);
        const auto song = WriteSong("song.mid", c.song);
        const RawAudio straight =
            StraightRender(c.reference.empty() ? song : WriteSong("ref.mid", c.reference));
        GstElement* pipeline =
            c.throughPlaybin
                ? Launch("playbin uri=" + Uri(song) + " audio-sink=\"appsink name=out sync=false\"")
                : Decoding(song);
        ASSERT_NE(pipeline, nullptr);
        GstClockTime pts;
        const auto played = static_cast<std::size_t>(c.playedSeconds * kRate);
        const RawAudio before = PullFrames(pipeline, played, &pts);
        EXPECT_EQ(before.Frames(), played);
        EXPECT_EQ(pts, 0u);

        const auto target = static_cast<GstClockTime>(c.targetSeconds * GST_SECOND);
        ASSERT_TRUE(
            gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                                    static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                    static_cast<gint64>(target)));
        const RawAudio after = PullFrames(pipeline, kCompared, &pts);
        const auto targetFrame = static_cast<std::size_t>(c.targetSeconds * kRate);
        EXPECT_EQ(pts, target);
        ASSERT_EQ(after.Frames(), kCompared);
        EXPECT_TRUE(after.bytes == straight.Slice(targetFrame, kCompared)) << "frames differ after the seek";
        gint64 position = -1;
        EXPECT_TRUE(gst_element_query_position(pipeline, GST_FORMAT_TIME, &position));
        EXPECT_GE(position, static_cast<gint64>(target));
        Finish(pipeline);
    }
}

// A song of two hours, a note every 30 s so that no rest is cut.
Bytes TwoHourSong()
{
    std::vector<TimedEvent> notes = {{0, Program(0, 16)}};
    for (std::uint32_t ms = 250; ms < 2 * 3600 * 1000; ms += 30000) {
        notes.push_back({ms, NoteOn(0, 60, 100)});
        notes.push_back({ms + 200, NoteOff(0, 60)});
    }
    return SongOf({PortTrack(0, notes)});
}

// Whether the renderer seeks or the element must pull the song up to the
// target and drop it, the element going down or a newer seek does not wait
// for the old one to get there.
TEST_F(GstPipeline, AFarSeekGivesWayAtOnce)
{
    struct Case {
        const char* name;
        const char* renderer;  // a faulty renderer offering no seek of its own; null: ours, which seeks
        bool seekAgain;        // else the pipeline is set to NULL
    };
    const Case cases[] = {
        {"renderer that seeks, NULL", nullptr, false},
        {"renderer without a seek, NULL", "silence-4096.exe", false},
        {"renderer without a seek, a seek back", "silence-4096.exe", true},
    };
    const auto song = WriteSong("long.mid", TwoHourSong());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string settings;
        if (c.renderer != nullptr) {
            LinkProgram(VELMIDI_FAULTY_RENDERER, Path(c.renderer));
            settings += "TimidiCPPath=" + Path(c.renderer).string() + "\n";
        }
        WriteSettings(settings);
        GstElement* pipeline = Decoding(song);
        ASSERT_NE(pipeline, nullptr);
        GstClockTime pts;
        ASSERT_EQ(PullFrames(pipeline, kRate / 4, &pts).Frames(), kRate / 4);
        ASSERT_TRUE(gst_element_seek_simple(pipeline, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH,
                                            static_cast<gint64>(7000 * GST_SECOND)));
        // Long enough for the streaming thread to be well into the seek.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto start = std::chrono::steady_clock::now();
        if (c.seekAgain) {
            ASSERT_TRUE(gst_element_seek_simple(pipeline, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0));
        } else {
            EXPECT_EQ(gst_element_set_state(pipeline, GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
        }
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(took, 0.5);
        if (c.seekAgain) {
            // The newer seek is the one served.
            EXPECT_EQ(PullFrames(pipeline, kRate / 4, &pts).Frames(), kRate / 4);
            EXPECT_EQ(pts, 0u);
        } else {
            EXPECT_TRUE(Leftovers().empty()) << Leftovers().front();
        }
        Finish(pipeline);
    }
}

TEST_F(GstPipeline, BadInputAndAMissingRendererEndThePipelineWithAnError)
{
    struct Case {
        const char* name;
        Bytes song;
        std::string settings;
        std::string told;
    };
    const Bytes text(std::begin("not a MIDI file at all\n"), std::end("not a MIDI file at all\n") - 1);
    // The damaged header announces 6 bytes of data and holds 2. The last two cases fail in the
    // same way but look for different parts of the message: the time of the stop, whose fraction
    // is left open, and the plug-in's own text. The renderer paths are only names here; the files
    // are made below.
    const Case cases[] = {
        {"not a MIDI file", text, "", "is not a Standard MIDI File"},
        {"a damaged header", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1}, "", "is not a Standard MIDI File"},
        {"renderer missing", OneNoteSong(), "TimidiCPPath=/nonexistent/TimidiS4.exe\n",
         "/nonexistent/TimidiS4.exe (TimidiCPPath) does not exist"},
        {"renderer not a program", OneNoteSong(), "TimidiCPPath=" + Path("notes.txt").string() + "\n",
         "is not a program"},
        {"renderer dies mid-song", ScaleSong(), "TimidiCPPath=" + Path("crash-2.exe").string() + "\n",
         "the renderer stopped at 0:00."},
        {"the plug-in's own word on it", ScaleSong(), "TimidiCPPath=" + Path("crash-2.exe").string() + "\n",
         "The plug-in says: the renderer " + Path("crash-2.exe").string()},
    };
    WriteSong("notes.txt", text);                               // not executable
    LinkProgram(VELMIDI_FAULTY_RENDERER, Path("crash-2.exe"));  // dies after two blocks
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written for each case, so that a renderer path from one case does not reach the next.
        WriteSettings(c.settings);
        const auto song = WriteSong("song.mid", c.song);
        // An appsink holds EOS back until its buffers are taken: a fakesink ends at once.
        GstElement* pipeline = Decoding(song, "fakesink sync=false");
        ASSERT_NE(pipeline, nullptr);
        const Ending ending = RunToEnd(pipeline);
        EXPECT_TRUE(ending.error);
        EXPECT_NE(ending.message.find(c.told), std::string::npos) << ending.message;
        Finish(pipeline);
    }
}

// A split song plays on without a port whose renderer died: that port is
// told as a warning, and the song still ends as a song does.
TEST_F(GstPipeline, APortThatDiesMidSongIsAWarningAndTheSongPlaysOn)
{
    LinkProgram(VELMIDI_FAULTY_RENDERER, Path("port_crash-1.exe"));  // port 1 dies after two blocks
    WriteSettings("MultiportMode=0\nTimidiCPPath=" + Path("port_crash-1.exe").string() + "\n");
    const auto song = WriteSong("song.mid", TwoPortSong());
    GstElement* pipeline = Decoding(song, "fakesink sync=false");
    ASSERT_NE(pipeline, nullptr);
    const Ending ending = RunToEnd(pipeline);
    EXPECT_TRUE(ending.eos) << ending.message;
    // One dead port must give one warning, not one for each block that is missing afterwards.
    ASSERT_EQ(ending.warnings.size(), 1u);
    EXPECT_NE(ending.warnings[0].find("port 1: the renderer " + Path("port_crash-1.exe").string()),
              std::string::npos)
        << ending.warnings[0];
    EXPECT_NE(ending.warnings[0].find("ended at song time"), std::string::npos) << ending.warnings[0];
    Finish(pipeline);
}

// A port whose renderer says its stream is over at 3 s of a 20 s song is a
// port missing, told as a warning naming it and the time, as a dead one is.
TEST_F(GstPipeline, APortThatEndsBeforeItsLastEventIsAWarning)
{
    LinkProgram(VELMIDI_FAULTY_RENDERER, Path("port_short-1.exe"));
    WriteSettings("MultiportMode=0\nTimidiCPPath=" + Path("port_short-1.exe").string() + "\n");
    SmfBuilder smf(1, 480);
    for (std::uint8_t port = 0; port < 2; ++port)
        smf.Track({Delta(0), Port(port), Delta(0), NoteOn(port, 60, 100), Delta(20 * 960), NoteOff(port, 60),
                   Delta(0), EndOfTrack()});
    const auto song = WriteSong("song.mid", smf.Build());
    GstElement* pipeline = Decoding(song, "fakesink sync=false");
    ASSERT_NE(pipeline, nullptr);
    const Ending ending = RunToEnd(pipeline);
    EXPECT_TRUE(ending.eos) << ending.message;
    ASSERT_EQ(ending.warnings.size(), 1u);
    EXPECT_NE(ending.warnings[0].find("port 1: the renderer ended its stream at song time 0:03.0, before its "
                                      "last event at 0:20.0"),
              std::string::npos)
        << ending.warnings[0];
    Finish(pipeline);
}

// What the merge drops is told as a warning, in the words of velmidi
// inspect, while the song plays on: here a note after a minute of silence.
TEST_F(GstPipeline, ACutIsAWarningAndTheSongPlaysOn)
{
    WriteSettings("MultiportMode=0\n");
    const auto song = WriteSong(
        "gap.mid", SmfBuilder(0, 480)
                       .Track({Delta(0), NoteOn(0, 60, 100), Delta(480), NoteOff(0, 60), Delta(70 * 960),
                               NoteOn(0, 62, 100), Delta(480), NoteOff(0, 62), Delta(0), EndOfTrack()})
                       .Build());
    GstElement* pipeline = Decoding(song, "fakesink sync=false");
    ASSERT_NE(pipeline, nullptr);
    const Ending ending = RunToEnd(pipeline);
    EXPECT_TRUE(ending.eos) << ending.message;
    ASSERT_EQ(ending.warnings.size(), 1u);
    EXPECT_NE(
        ending.warnings[0].find("the song is cut after 60 s without a note sounding: track 0 at byte 34"),
        std::string::npos)
        << ending.warnings[0];
    Finish(pipeline);
}

// A song that starts with silence plays to its end on every path: with
// SkipSilence the stream is the song less its lead-in, and that is no early end.
TEST_F(GstPipeline, SkippedSilenceShortensTheStreamByTheLeadInOnEveryPath)
{
    for (const LeadInPath& path : kLeadInPaths) {
        for (const std::uint32_t leadInMs : kLeadInsMs) {
            SCOPED_TRACE(std::string(path.name) + ", lead-in " + std::to_string(leadInMs) + " ms");
            const auto song = WriteSong("song.mid", LeadInSong(leadInMs, path.reset, path.ports));
            std::size_t frames[2] = {};
            for (const int skip : {0, 1}) {
                SCOPED_TRACE("SkipSilence=" + std::to_string(skip));
                WriteSettings("MultiportMode=" + std::to_string(path.multiportMode) +
                              "\nSkipSilence=" + std::to_string(skip) + "\n");
                GstElement* pipeline = Decoding(song);
                ASSERT_NE(pipeline, nullptr);
                frames[skip] = PullAll(pipeline).Frames();  // fails on an error before EOS
                Finish(pipeline);
            }
            EXPECT_EQ(frames[0] - frames[1], kRate * leadInMs / 1000);
            EXPECT_GE(frames[1], kRate / 2);  // the note itself is all there
        }
    }
}

// The loops and fade properties play a game song's marked loop for the
// element's songs, over what the settings file says; unset, the file rules.
TEST_F(GstPipeline, LoopsAndFadePropertiesPlayTheMarkedLoop)
{
    GstElement* element = gst_element_factory_make("velmididec", nullptr);
    ASSERT_NE(element, nullptr);
    gint loops = 0;
    gdouble fade = 0;
    g_object_get(element, "loops", &loops, "fade", &fade, nullptr);
    EXPECT_EQ(loops, -1);
    EXPECT_EQ(fade, -1.0);
    gst_object_unref(element);

    struct Case {
        const char* name;
        const char* settings;
        const char* properties;
        std::size_t framesAtLeast, framesAtMost;
    };
    const std::size_t written = kRate * 46 / 10;  // the last note-off, at 4.6 s
    const std::size_t tail = kRate * 5;           // the renderer lets notes ring out at most 5 s
    const Case cases[] = {
        {"3 passes, 1 s fade", "", " loops=3 fade=1", kRate * 9, kRate * 9},
        {"2 passes from the settings", "LoopCount=2\nLoopFadeMs=0\n", "", kRate * 6, kRate * 6},
        {"the property over the settings", "LoopCount=2\nLoopFadeMs=0\n", " loops=3 fade=0.5",
         kRate * 85 / 10, kRate * 85 / 10},
        {"loops=0 over the settings", "LoopCount=2\n", " loops=0", written, written + tail},
        {"neither", "", "", written, written + tail},
    };
    const auto song = WriteSong("game.mid", LoopedGameSong(LoopMarking::Markers));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettings(c.settings);
        GstElement* pipeline = Launch("filesrc location=" + LaunchQuote(song) + " ! velmididec" +
                                      c.properties + " ! appsink name=out sync=false");
        ASSERT_NE(pipeline, nullptr);
        const std::size_t frames = PullAll(pipeline).Frames();
        EXPECT_GE(frames, c.framesAtLeast);
        EXPECT_LE(frames, c.framesAtMost);
        Finish(pipeline);
    }
}

// Without a display no watchdog prompt can show: a renderer that never
// answers is stopped at the element's stall timeout (30 s unless set), and
// the stream ends in an error that names it.
TEST_F(GstPipeline, ARendererThatNeverAnswersIsStoppedAtTheStallTimeout)
{
    GstElement* element = gst_element_factory_make("velmididec", nullptr);
    ASSERT_NE(element, nullptr);
    double seconds = 0;
    g_object_get(element, "stall-timeout", &seconds, nullptr);
    EXPECT_EQ(seconds, 30.0);
    gst_object_unref(element);

    LinkProgram(VELMIDI_FAULTY_RENDERER, Path("hang.exe"));  // answers the start-up and the format only
    WriteSettings("TimidiCPPath=" + Path("hang.exe").string() + "\n");
    const auto song = WriteSong("song.mid", OneNoteSong());
    GstElement* pipeline = Launch("filesrc location=" + LaunchQuote(song) +
                                  " ! velmididec stall-timeout=2 ! fakesink sync=false");
    ASSERT_NE(pipeline, nullptr);
    const auto start = std::chrono::steady_clock::now();
    const Ending ending = RunToEnd(pipeline);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(ending.error);
    EXPECT_NE(ending.message.find("made no progress for 2 s"), std::string::npos) << ending.message;
    EXPECT_NE(ending.message.find("the renderer " + Path("hang.exe").string() + " (process"),
              std::string::npos)
        << ending.message;
    EXPECT_GE(took, 2.0);
    EXPECT_LT(took, 15.0);  // the stall time, and room for a loaded machine
    Finish(pipeline);
}

TEST_F(GstPipeline, StoppingMidSongLeavesNoRendererOrFile)
{
    struct Case {
        const char* name;
        Bytes song;
        GstState stopAt;
    };
    const Case cases[] = {
        {"direct, NULL while playing", ScaleSong(), GST_STATE_NULL},
        {"split, NULL while playing", TwoPortSong(), GST_STATE_NULL},
        {"direct, READY while playing", ScaleSong(), GST_STATE_READY},
    };
    WriteSettings("MultiportMode=0\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto song = WriteSong("song.mid", c.song);
        GstElement* pipeline = Decoding(song);
        ASSERT_NE(pipeline, nullptr);
        GstClockTime pts;
        // A quarter of a second, 11025 frames, proves that the renderer has started while most of
        // the song is still to come.
        EXPECT_EQ(PullFrames(pipeline, kRate / 4, &pts).Frames(), kRate / 4);
        // Without this the empty check after the stop would prove nothing: it shows that Leftovers
        // does see a running renderer or its files.
        EXPECT_FALSE(Leftovers().empty());  // the renderer is still playing
        // SUCCESS, and not ASYNC, means the change is complete when the call returns, so the
        // leftovers can be looked at without waiting.
        EXPECT_EQ(gst_element_set_state(pipeline, c.stopAt), GST_STATE_CHANGE_SUCCESS);
        EXPECT_TRUE(Leftovers().empty()) << Leftovers().front();
        // The READY case still has to go down to NULL before it is freed.
        Finish(pipeline);
    }
}

TEST_F(GstPipeline, AStreamThatIsNoLocalFilePlaysFromATemporaryFile)
{
    const Bytes bytes = OneNoteSong();
    const auto song = WriteSong("song.mid", bytes);
    const RawAudio straight = StraightRender(song);
    GstElement* pipeline =
        Launch("appsrc name=in caps=audio/midi format=bytes ! velmididec ! appsink name=out sync=false");
    ASSERT_NE(pipeline, nullptr);
    // Returns a new reference, given back at the end of the test.
    GstElement* in = gst_bin_get_by_name(GST_BIN(pipeline), "in");
    // Must come before the push: an appsrc that has not been started refuses buffers as flushing.
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBuffer* buffer = gst_buffer_new_memdup(bytes.data(), bytes.size());
    // The push takes over the buffer, so it is not unreferenced here.
    EXPECT_EQ(gst_app_src_push_buffer(GST_APP_SRC(in), buffer), GST_FLOW_OK);
    // Marks the song as complete; without it the pipeline would go on waiting for bytes.
    EXPECT_EQ(gst_app_src_end_of_stream(GST_APP_SRC(in)), GST_FLOW_OK);
    const RawAudio element = PullAll(pipeline);
    EXPECT_EQ(element.format, straight.format);
    EXPECT_TRUE(element.bytes == straight.bytes) << "the samples differ";
    gst_object_unref(in);
    Finish(pipeline);  // the temporary file goes with the decoder: TearDown checks
}

}  // namespace
}  // namespace velmidi::testing
