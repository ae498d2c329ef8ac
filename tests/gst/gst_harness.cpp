// The sandbox, the tool runner and the pipeline helpers of the element tests.
#include "gst_harness.h"

#include <gst/app/gstappsink.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace velmidi::testing {
namespace {

namespace fs = std::filesystem;

// Gives a test a private folder tree and environment, then drives GStreamer from there in two
// ways. Tools run as child processes through the shell, which leaves their output and status in
// files; pipelines run in this process, where RunToEnd reads the bus and PullFrames takes samples
// from an appsink. StraightRender combines both: a child writes a WAV file and a pipeline reads it
// back as RawAudio. SetUp redirects the environment before a test starts children, and TearDown
// checks for leftovers before it restores the old values.
constexpr GstClockTime kPipelineTimeout = 120 * GST_SECOND;  // generous: ASan on a loaded machine
constexpr GstClockTime kPollInterval = GST_SECOND / 4;

// GStreamer once per program, with the built element on its plug-in path.
// The registry is scanned in this process: the element built with the
// sanitizers cannot be loaded by the uninstrumented scanner helper.
class GstWorld : public ::testing::Environment {
public:
    // The variables must be set before gst_init, which reads the plug-in path and registry
    // settings. Child processes inherit them too, so tools find the same element.
    void SetUp() override
    {
        g_setenv("GST_PLUGIN_PATH", VELMIDI_BIN_DIR, TRUE);
        g_setenv("GST_REGISTRY", VELMIDI_GST_REGISTRY, TRUE);
        g_setenv("GST_REGISTRY_FORK", "no", TRUE);
        g_setenv("VELMIDI_ENGINE", "tone", TRUE);
        gst_init(nullptr, nullptr);
    }
};
// Registered during static initialization, so it is in place before the tests run; googletest
// takes ownership of the object.
[[maybe_unused]] const auto* const kWorld = ::testing::AddGlobalTestEnvironment(new GstWorld);

// The audio format of a sample's caps.
void TakeFormat(GstSample* sample, RawAudio& audio)
{
    // The caps, structure and format string all belong to the sample, so the text is copied before
    // the caller releases it.
    const GstStructure* s = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
    const gchar* format = gst_structure_get_string(s, "format");
    audio.format = format != nullptr ? format : "";
    gst_structure_get_int(s, "rate", &audio.rate);
    gst_structure_get_int(s, "channels", &audio.channels);
}

void Append(GstSample* sample, RawAudio& audio)
{
    GstMapInfo map;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
    audio.bytes.insert(audio.bytes.end(), map.data, map.data + map.size);
    gst_buffer_unmap(buffer, &map);
}

// Both lookups return a new reference, which the caller must release, as PullFrames does at its
// end.
GstAppSink* OutSink(GstElement* pipeline)
{
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    // playbin holds its audio sink as a property until it links it.
    if (sink == nullptr &&
        g_object_class_find_property(G_OBJECT_GET_CLASS(pipeline), "audio-sink") != nullptr)
        g_object_get(pipeline, "audio-sink", &sink, nullptr);
    EXPECT_NE(sink, nullptr) << "the pipeline has no appsink named out";
    return GST_APP_SINK(sink);
}

std::string ErrorText(GstMessage* message)
{
    // The parse calls hand over allocated copies, so both are freed here; the message itself stays
    // the caller's.
    GError* error = nullptr;
    gchar* debug = nullptr;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_WARNING)
        gst_message_parse_warning(message, &error, &debug);
    else
        gst_message_parse_error(message, &error, &debug);
    std::string text = error != nullptr ? error->message : "";
    if (debug != nullptr) text += std::string(" | ") + debug;
    g_clear_error(&error);
    g_free(debug);
    return text;
}

// The error a pipeline posted, if any, without waiting.
std::string PendingError(GstElement* pipeline)
{
    GstBus* bus = gst_element_get_bus(pipeline);
    // The filtered pop also discards messages queued ahead of the error, so warnings and EOS
    // cannot be read from the bus afterwards.
    GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    std::string text = message != nullptr ? ErrorText(message) : "";
    if (message != nullptr) gst_message_unref(message);
    gst_object_unref(bus);
    return text;
}

}  // namespace

const char* const GstSandbox::kPrivateVariables[3] = {"XDG_CONFIG_HOME", "TMPDIR", "XDG_RUNTIME_DIR"};

// S24LE stereo gives 3 * 2 = 6 bytes. An unlisted format or zero channels gives 0, which Frames
// guards against and PullFrames reads as no format taken yet.
std::size_t RawAudio::FrameBytes() const
{
    const std::size_t sampleBytes = format == "S16LE" ? 2 : format == "S24LE" ? 3 : format == "F64LE" ? 8 : 0;
    return sampleBytes * static_cast<std::size_t>(channels);
}

std::vector<std::uint8_t> RawAudio::Slice(std::size_t first, std::size_t count) const
{
    // Both ends are clamped to the data. With 10 frames of S16LE stereo, 40 bytes, Slice(8, 5)
    // runs from 32 to min(40, 52) and returns 2 frames.
    const std::size_t from = std::min(bytes.size(), first * FrameBytes());
    const std::size_t to = std::min(bytes.size(), (first + count) * FrameBytes());
    return {bytes.begin() + static_cast<std::ptrdiff_t>(from),
            bytes.begin() + static_cast<std::ptrdiff_t>(to)};
}

void GstSandbox::SetUp()
{
    ASSERT_FALSE(folder_.Path().empty());
    for (const char* sub : {"config", "tmp", "run"}) fs::create_directories(Path(sub));
    fs::permissions(Path("run"), fs::perms::owner_all);
    for (const char* name : kPrivateVariables) {
        const gchar* value = g_getenv(name);
        // An unset variable is kept apart from an empty one, so that TearDown can unset it again.
        saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
    g_setenv("XDG_CONFIG_HOME", Path("config").c_str(), TRUE);
    g_setenv("TMPDIR", Path("tmp").c_str(), TRUE);
    g_setenv("XDG_RUNTIME_DIR", Path("run").c_str(), TRUE);
    before_ = TakeCensus();
}

void GstSandbox::TearDown()
{
    const Census after = TakeCensus();
    EXPECT_EQ(after.children, before_.children) << Describe(after);
    EXPECT_EQ(after.names, before_.names) << Describe(after);
    const auto left = Leftovers();
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(left.empty()) << "left behind: " << left.front();
    // The next test's folder is made under the real temporary folder.
    for (const auto& [name, value] : saved_) {
        if (value)
            g_setenv(name.c_str(), value->c_str(), TRUE);
        else
            g_unsetenv(name.c_str());
    }
    saved_.clear();
}

fs::path GstSandbox::WriteSong(const std::string& name, const Bytes& bytes) const
{
    const fs::path path = Path(name);
    EXPECT_TRUE(WriteBytes(path, bytes));
    return path;
}

void GstSandbox::WriteSettings(const std::string& generalLines) const
{
    fs::create_directories(Path("config/velmidi"));
    // Opening the stream truncates the file, so a second call replaces the earlier settings.
    std::ofstream(Path("config/velmidi/settings.ini"), std::ios::binary) << "[General]\n" << generalLines;
}

std::string GstSandbox::Uri(const fs::path& path) const
{
    // A relative path has no file URI; the conversion then returns null and the result is an empty
    // string.
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string text = uri != nullptr ? uri : "";
    g_free(uri);
    return text;
}

RunResult GstSandbox::RunProgram(const std::string& program, const std::string& args) const
{
    const fs::path out = Path(".output"), rc = Path(".status");
    const std::string preload = VELMIDI_GST_PRELOAD;
    // The variable assignments stand before the program, so they reach it but not the shell or
    // this process. If cd fails, the program does not run and the status is that of cd.
    const std::string command = "cd " + Quote(folder_.Path()) + " && " +
                                (preload.empty() ? "" : "LD_PRELOAD=" + Quote(preload) + " ") +
                                "ASAN_OPTIONS=detect_leaks=0 " + Quote(program) + " " + args + " >" +
                                Quote(out) + " 2>&1 </dev/null; echo $? >" + Quote(rc);
    std::system(command.c_str());
    RunResult result;
    result.out = ReadText(out);
    // An empty status text leaves exitCode at -1. A program killed by a signal shows the shell's
    // value above 128.
    std::istringstream(ReadText(rc)) >> result.exitCode;
    std::error_code ignored;
    fs::remove(out, ignored);
    fs::remove(rc, ignored);
    return result;
}

RawAudio GstSandbox::StraightRender(const fs::path& song) const
{
    const fs::path wav = Path(song.stem().string() + "-straight.wav");
    const RunResult run =
        RunProgram(VELMIDI_HOST_PROGRAM, "render " + Quote(song) + " --format native -o " + Quote(wav));
    EXPECT_EQ(run.exitCode, 0) << run.out;
    // Reading the WAV through GStreamer yields the same format names and byte layout as the
    // pipelines under test, so results compare directly.
    return ReadWavThroughGst(wav);
}

std::vector<std::string> GstSandbox::Leftovers() const
{
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(Path("tmp"), error))
        found.push_back("temporary file " + entry.path().string());
    // SetUp makes only run, so run/velmidi may not exist; with an error code the iterator is then
    // empty instead of throwing.
    for (const auto& entry : fs::directory_iterator(Path("run/velmidi"), error))
        found.push_back("named object " + entry.path().string());
    // A renderer names its song, which lies in this folder or its tmp/.
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string cmdline = ReadText(entry.path() / "cmdline");
        // The kernel separates the arguments with null characters; spaces make the line readable
        // in a failure message.
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        // Both matches are needed: the folder alone would also catch other tools given a path in
        // it, the name alone renderers working for other folders.
        if (cmdline.find(folder_.Path().string()) != std::string::npos &&
            cmdline.find("TimidiS4") != std::string::npos)
            found.push_back("process " + pid + ": " + cmdline);
    }
    return found;
}

std::string LaunchQuote(const fs::path& path)
{
    std::string quoted = "\"";
    // Quotes and backslashes get a backslash in front, so a"b becomes "a\"b" and the launch parser
    // reads the path as one word.
    for (const char c : path.string())
        quoted += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    return quoted + "\"";
}

RawAudio ReadWavThroughGst(const fs::path& wav)
{
    GError* error = nullptr;
    const std::string description =
        "filesrc location=" + LaunchQuote(wav) + " ! wavparse ! appsink name=out sync=false";
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    EXPECT_EQ(error, nullptr) << (error != nullptr ? error->message : "");
    // The parser can set an error and still return a pipeline, so the error is freed separately
    // from the null check.
    g_clear_error(&error);
    if (pipeline == nullptr) return {};
    RawAudio audio = PullAll(pipeline);
    // An element must be back at NULL before its last reference goes; PullAll leaves it PLAYING.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return audio;
}

Ending RunToEnd(GstElement* pipeline)
{
    Ending ending;
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    const auto wanted =
        static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_WARNING);
    // The timeout applies to each wait, so a warning starts it afresh. When it expires the loop
    // ends with eos and error both false.
    while (GstMessage* message = gst_bus_timed_pop_filtered(bus, kPipelineTimeout, wanted)) {
        const bool warning = GST_MESSAGE_TYPE(message) == GST_MESSAGE_WARNING;
        if (warning) ending.warnings.push_back(ErrorText(message));
        ending.eos = GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
        ending.error = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR;
        if (ending.error) ending.message = ErrorText(message);
        gst_message_unref(message);
        if (!warning) break;
    }
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    return ending;
}

RawAudio PullAll(GstElement* pipeline)
{
    GstClockTime ignored;
    // A count no stream reaches, yet small enough that multiplying it by a 16-byte frame, such as
    // F64LE stereo, still fits in size_t.
    return PullFrames(pipeline, ~std::size_t{0} / 16, &ignored);
}

RawAudio PullFrames(GstElement* pipeline, std::size_t count, GstClockTime* firstPts)
{
    RawAudio audio;
    *firstPts = GST_CLOCK_TIME_NONE;
    GstAppSink* sink = OutSink(pipeline);
    if (sink == nullptr) return audio;
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    std::string error;
    // An appsink waits through an error: look at the bus between short waits.
    for (GstClockTime waited = 0;
         waited < kPipelineTimeout && (audio.FrameBytes() == 0 || audio.Frames() < count);) {
        GstSample* sample = gst_app_sink_try_pull_sample(sink, kPollInterval);
        if (sample == nullptr) {
            error = PendingError(pipeline);
            // An empty poll alone is no end: the stream may just be slow. Only an error or a
            // drained sink at EOS stops the loop early.
            if (!error.empty() || gst_app_sink_is_eos(sink)) break;
            // Only empty polls count towards the limit, 480 of them at a quarter second each, so a
            // long stream that keeps delivering does not time out.
            waited += kPollInterval;
            continue;
        }
        if (audio.FrameBytes() == 0) {
            TakeFormat(sample, audio);
            *firstPts = GST_BUFFER_PTS(gst_sample_get_buffer(sample));
        }
        Append(sample, audio);
        gst_sample_unref(sample);
    }
    // Buffers arrive whole, so the last may overshoot: 1000 frames from buffers of 441 collect
    // 1323 and are cut to 1000.
    if (audio.FrameBytes() != 0 && audio.Frames() > count) audio.bytes.resize(count * audio.FrameBytes());
    // An error may also be posted after the last sample was taken; one found in the loop is
    // already off the bus and must not be overwritten.
    if (error.empty()) error = PendingError(pipeline);
    EXPECT_EQ(error, "");
    gst_object_unref(sink);
    return audio;
}

}  // namespace velmidi::testing
