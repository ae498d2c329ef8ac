// A song's GStreamer pipeline for velmidi play: built, started, steered by
// the keys, and read for what it says on its bus.
#include "host/song_pipeline.h"

#include <gst/gst.h>

#include <algorithm>
#include <system_error>

#include "hosting/plugin_loader.h"

namespace velmidi::host {

// Builds one GStreamer pipeline per song, starts and steers it, and turns its bus messages into a
// SongState. ElementScope must exist first, as it initialises GStreamer and makes the decoder
// element available. The SongPipeline constructor then builds and links the chain, Start sets it
// going, and Poll drains the bus from then on. Start does not throw on failure: it leaves flags
// which Poll weighs against the errors it finds. PipelineParts owns the pipeline, and through it
// the elements that the other pointers borrow.
struct PipelineParts {
    GstElement* pipeline = nullptr;  // owned: the one reference
    GstElement* volume = nullptr;    // held by pipeline
    GstElement* source = nullptr;    // held by pipeline
    GstElement* decoder = nullptr;   // held by pipeline
    GstElement* sink = nullptr;      // held by pipeline: the bin made from the sink description

    ~PipelineParts()
    {
        // The pipeline is still null when the constructor threw over the sink description.
        // Otherwise it goes to NULL before the last reference is dropped, because GStreamer
        // requires elements to be in that state when they are disposed of.
        if (pipeline == nullptr) return;
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
};

namespace {

constexpr char kElementName[] = "velmididec";
constexpr char kElementFile[] = "libgstvelmidi.so";
constexpr char kCommentLead[] = "velmidi.mox: ";  // how the element's comment tag starts

std::vector<std::filesystem::path> ElementPlaces()
{
    // With the program in /opt/velmidi/bin, the second place becomes
    // /opt/velmidi/lib/gstreamer-1.0/libgstvelmidi.so. The ".." is folded in the text alone,
    // without looking at the disk.
    const auto folder = ExecutableFolder();
    return {folder / kElementFile,
            (folder / ".." / "lib" / "gstreamer-1.0" / kElementFile).lexically_normal()};
}

GstElement* MakeElement(const char* factory)
{
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (element == nullptr)
        throw HostError(ExitCode::NoPlugin, std::string("GStreamer has no element ") + factory +
                                                "; install gstreamer1.0-plugins-base.");
    return element;
}

// The song's failure as render would end with it.
ExitCode SongErrorCode(const GError* error, bool fromSource)
{
    // The source is ruled out first: a missing song also arrives as a resource error NOT_FOUND,
    // which further down stands for a missing renderer.
    if (fromSource) return ExitCode::SongUnreadable;
    if (error->domain == GST_STREAM_ERROR && error->code == GST_STREAM_ERROR_WRONG_TYPE)
        return ExitCode::NotMidi;
    if (error->domain == GST_RESOURCE_ERROR && error->code == GST_RESOURCE_ERROR_NOT_FOUND)
        return ExitCode::NoRenderer;
    if (error->domain == GST_RESOURCE_ERROR && error->code == GST_RESOURCE_ERROR_SETTINGS)
        return ExitCode::SettingsFailed;
    return ExitCode::RendererFailed;
}

bool Within(GstObject* object, GstElement* element)
{
    // Messages come from the element that posted them, often one nested inside the sink bin, so
    // comparing with the bin alone would miss them.
    return object == GST_OBJECT(element) || gst_object_has_as_ancestor(object, GST_OBJECT(element));
}

// A player plays in real time whatever it plays into: a file sink, which
// would write as fast as it can, is held to the clock like a sound card.
void PaceToClock(GstElement* sinkBin)
{
    GstIterator* sinks = gst_bin_iterate_sinks(GST_BIN(sinkBin));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(sinks, &item) == GST_ITERATOR_OK) {
        GObject* sink = G_OBJECT(g_value_get_object(&item));
        // Not every sink has a sync property, and setting one that is absent makes GLib print a
        // warning.
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "sync") != nullptr)
            g_object_set(sink, "sync", TRUE, nullptr);
        // The value holds a reference to the element, which is dropped before the next round fills
        // it again.
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(sinks);
}

// autoaudiosink that found no server or device it could open stands in a
// fake sink and plays into nothing: for a player that is no audio output.
bool FellBackToNothing(GstElement* sinkBin)
{
    bool fake = false;
    GstIterator* all = gst_bin_iterate_recurse(GST_BIN(sinkBin));
    GValue item = G_VALUE_INIT;
    while (!fake && gst_iterator_next(all, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        // The parent comes with a reference of its own, released below; the factories are borrowed
        // and must not be released.
        GstElement* parent = GST_ELEMENT(gst_element_get_parent(element));
        GstElementFactory* factory = gst_element_get_factory(element);
        GstElementFactory* parentFactory = parent != nullptr ? gst_element_get_factory(parent) : nullptr;
        fake = factory != nullptr && parentFactory != nullptr &&
               std::string(GST_OBJECT_NAME(factory)) == "fakesink" &&
               std::string(GST_OBJECT_NAME(parentFactory)) == "autoaudiosink";
        if (parent != nullptr) gst_object_unref(parent);
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(all);
    return fake;
}

}  // namespace

ElementScope::~ElementScope()
{
    // GStreamer keeps its registry and caches for the process's life otherwise.
    gst_deinit();
}

ElementScope::ElementScope()
{
    gst_init(nullptr, nullptr);
    for (const auto& place : ElementPlaces()) {
        std::error_code error;
        // The first file present decides. If it will not load, the constructor throws instead of
        // trying the next place or the registry, so a broken install is not hidden by another copy
        // of the element.
        if (!std::filesystem::is_regular_file(place, error)) continue;
        GError* failure = nullptr;
        GstPlugin* plugin = gst_plugin_load_file(place.c_str(), &failure);
        if (plugin != nullptr) {
            // Only the caller's reference is dropped; the registry keeps the loaded plugin, so the
            // element can be made by name later.
            gst_object_unref(plugin);
            return;
        }
        const std::string why = failure != nullptr ? failure->message : "it would not load";
        g_clear_error(&failure);
        throw HostError(ExitCode::NoPlugin,
                        "cannot load the velmididec element " + place.string() + ": " + why);
    }
    if (GstElementFactory* known = gst_element_factory_find(kElementName)) {
        gst_object_unref(known);
        return;
    }
    throw HostError(ExitCode::NoPlugin, "cannot find the velmididec element (" +
                                            ElementPlaces().front().string() +
                                            "); reinstall velmidi, or set GST_PLUGIN_PATH to its folder.");
}

SongPipeline::SongPipeline(const std::filesystem::path& song, const std::string& sink,
                           const std::vector<std::string>& settings, double volume)
    : parts_(std::make_unique<PipelineParts>()), song_(song)
{
    GError* failure = nullptr;
    // TRUE gives the bin ghost pads for its unlinked pads, so a whole chain such as "wavenc !
    // filesink location=x.wav" links like one element.
    GstElement* sinkBin = gst_parse_bin_from_description(sink.c_str(), TRUE, &failure);
    // The parser can return a bin and an error together, for a description it understood in part.
    // That counts as failure too, and the bin must then be released here, as no pipeline owns it
    // yet.
    if (sinkBin == nullptr || failure != nullptr) {
        // The text is copied before g_clear_error frees the message it comes from.
        const std::string why = failure != nullptr ? failure->message : "it makes no element";
        g_clear_error(&failure);
        if (sinkBin != nullptr) gst_object_unref(sinkBin);
        throw HostError(ExitCode::Usage,
                        "--audio-sink \"" + sink + "\" is no sink GStreamer can make: " + why + ".");
    }
    PipelineParts& p = *parts_;
    p.pipeline = gst_pipeline_new("velmidi-play");
    p.sink = sinkBin;
    p.source = MakeElement("filesrc");
    p.decoder = MakeElement(kElementName);
    GstElement* convert = MakeElement("audioconvert");
    GstElement* resample = MakeElement("audioresample");
    p.volume = MakeElement("volume");
    // From here on the pipeline owns the elements, and the pointers in p stay valid only as long
    // as it does.
    gst_bin_add_many(GST_BIN(p.pipeline), p.source, p.decoder, convert, resample, p.volume, sinkBin, nullptr);
    g_object_set(p.source, "location", song.c_str(), nullptr);
    g_object_set(p.volume, "volume", volume, nullptr);
    std::vector<const gchar*> items;
    for (const std::string& item : settings) items.push_back(item.c_str());
    // The element receives a null-terminated array, so the terminator is needed even with no
    // settings, when it stands alone as an empty list. The strings are borrowed from settings,
    // which outlives the call.
    items.push_back(nullptr);
    g_object_set(p.decoder, "settings", items.data(), nullptr);
    // On a throw from here, parts_ is already constructed, so its destructor releases the pipeline
    // with everything in it.
    if (!gst_element_link_many(p.source, p.decoder, convert, resample, p.volume, sinkBin, nullptr))
        throw HostError(ExitCode::Usage,
                        "--audio-sink \"" + sink + "\" takes no raw audio; name an audio sink.");
    PaceToClock(sinkBin);
}

SongPipeline::~SongPipeline() = default;

// Neither kind of failure is thrown from here. Both flags wait for Poll, which can add the reason
// the bus gives.
void SongPipeline::Start()
{
    // An element that fails to start posts why on the bus, where Poll finds it.
    startFailed_ = gst_element_set_state(parts_->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE;
    // The sink has chosen its device by now: its way from NULL to READY is synchronous.
    silentSink_ = FellBackToNothing(parts_->sink);
}

void SongPipeline::TakeError(void* raw)
{
    auto* message = static_cast<GstMessage*>(raw);
    // The first error is the cause; the ones after it follow from it.
    if (errorCode_ != ExitCode::Ok) return;
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    GstObject* from = GST_MESSAGE_SRC(message);
    // Where the error came from decides its kind: inside the sink bin it is the audio output,
    // elsewhere it is the song. Only an error posted by filesrc itself counts as an unreadable
    // song.
    if (Within(from, parts_->sink)) {
        errorCode_ = ExitCode::NoAudioOutput;
        error_ = error->message;
    } else {
        errorCode_ = SongErrorCode(error, from == GST_OBJECT(parts_->source));
        error_ = error->message;
    }
    g_clear_error(&error);
    g_free(debug);
}

SongState SongPipeline::Poll()
{
    GstBus* bus = gst_element_get_bus(parts_->pipeline);
    SongState state = SongState::Playing;
    // gst_bus_pop does not wait, so the loop ends once the bus is empty and Poll can be called
    // from a loop that also reads keys.
    while (GstMessage* message = gst_bus_pop(bus)) {
        switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_EOS:
                if (state == SongState::Playing) state = SongState::Ended;
                break;
            case GST_MESSAGE_ERROR:
                TakeError(message);
                break;
            case GST_MESSAGE_WARNING: {
                GError* warning = nullptr;
                gst_message_parse_warning(message, &warning, nullptr);
                // The sink's warnings say why it found no output; told once, in the error.
                if (Within(GST_MESSAGE_SRC(message), parts_->sink))
                    sinkWarning_ = warning->message;
                else
                    warnings_.push_back(warning->message);
                g_clear_error(&warning);
                break;
            }
            case GST_MESSAGE_TAG: {
                GstTagList* tags = nullptr;
                gst_message_parse_tag(message, &tags);
                gchar* comment = nullptr;
                if (gst_tag_list_get_string(tags, GST_TAG_COMMENT, &comment)) {
                    const std::string text = comment;
                    // Comments without the lead are ignored. sizeof counts the closing NUL, so 14
                    // - 1 skips the 13 characters of the lead and "velmidi.mox: direct" leaves
                    // "direct".
                    if (text.rfind(kCommentLead, 0) == 0) pathTaken_ = text.substr(sizeof kCommentLead - 1);
                }
                g_free(comment);
                gst_tag_list_unref(tags);
                break;
            }
            default:
                break;
        }
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    // Judged only after the bus is drained, so an error posted by an element takes precedence over
    // the general texts below, and a sink warning from the same batch can serve as the reason.
    if ((startFailed_ || silentSink_) && errorCode_ == ExitCode::Ok) {
        error_ = !sinkWarning_.empty() ? sinkWarning_
                 : silentSink_         ? "no sound server or audio device answered"
                                       : "the audio output would not start";
        errorCode_ = ExitCode::NoAudioOutput;
    }
    // errorCode_ is not cleared between calls, so a failed song goes on reporting its failure, and
    // an error outranks an end of stream found in the same call.
    if (errorCode_ == ExitCode::NoAudioOutput) return SongState::AudioFailed;
    if (errorCode_ != ExitCode::Ok) return SongState::Failed;
    return state;
}

void SongPipeline::TogglePause()
{
    // paused_ records what was asked for; the pipeline may still be changing state when this
    // returns.
    paused_ = !paused_;
    gst_element_set_state(parts_->pipeline, paused_ ? GST_STATE_PAUSED : GST_STATE_PLAYING);
}

void SongPipeline::SeekBy(double seconds)
{
    const double now = PositionSeconds();
    // Without a known position there is nothing to count from, so the key press has no effect.
    if (now < 0) return;
    double target = std::max(0.0, now + seconds);
    const double length = DurationSeconds();
    // At 170 s in a song of 180 s, a step of 30 s lands on 180. With the length unknown, only the
    // lower bound of 0 applies.
    if (length >= 0) target = std::min(target, length);
    // FLUSH discards the audio already queued, so the jump is heard at once; ACCURATE asks for the
    // exact time instead of a convenient point nearby. A target of 12.5 s is passed as 12500000000
    // ns.
    gst_element_seek_simple(parts_->pipeline, GST_FORMAT_TIME,
                            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                            static_cast<gint64>(target * GST_SECOND));
}

void SongPipeline::SetVolume(double volume)
{
    // The factor is linear, so 0.5 halves the amplitude. It is a property of the running element
    // and needs no state change.
    g_object_set(parts_->volume, "volume", volume, nullptr);
}

double SongPipeline::PositionSeconds() const
{
    gint64 ns = -1;
    // A query may succeed and still give -1 for an unknown time, so the value is tested as well as
    // the result.
    if (!gst_element_query_position(parts_->pipeline, GST_FORMAT_TIME, &ns) || ns < 0) return -1;
    return static_cast<double>(ns) / GST_SECOND;
}

double SongPipeline::DurationSeconds() const
{
    gint64 ns = -1;
    // SeekBy relies on the negative result to leave out its upper bound, so an unknown length must
    // not come back as 0.
    if (!gst_element_query_duration(parts_->pipeline, GST_FORMAT_TIME, &ns) || ns < 0) return -1;
    return static_cast<double>(ns) / GST_SECOND;
}

}  // namespace velmidi::host
