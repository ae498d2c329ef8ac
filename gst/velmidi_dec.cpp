// The velmididec element: gathers the song from upstream, opens it through
// velmidi.mox once upstream ends, and streams the decoder's PCM from a task
// on its source pad, answering duration, position and seeks itself.
#include "gst/velmidi_dec.h"

#include "gst/element_state.h"
#include "mox/velmidi.h"

// The song's bytes collect in DecoderState through Chain until SinkEvent sees the end of the
// stream, marks them gathered and starts StreamLoop as the source pad's task. A seek holds that
// task still, writes its target into the same state under the lock and starts the task again.
// Queries are answered from that state, and the properties are stored there too. ChangeState
// resets it before the pads are activated and again after they are shut down, so one element can
// play several songs in turn.
struct VelmidiDecClass {
    GstElementClass parentClass;
};

// The macro generates velmidi_dec_get_type and velmidi_dec_parent_class, and calls
// velmidi_dec_init and velmidi_dec_class_init by exactly these names.
G_DEFINE_TYPE(VelmidiDec, velmidi_dec, GST_TYPE_ELEMENT)

namespace velmidi::gst {
namespace {

GstStaticPadTemplate sinkTemplate = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                                                            GST_STATIC_CAPS("audio/midi; audio/riff-midi"));
GstStaticPadTemplate srcTemplate = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("audio/x-raw, format = (string) { S16LE, S24LE, F64LE }, layout = (string) interleaved, "
                    "rate = (int) [ 1, MAX ], channels = (int) 2"));

VelmidiDec* Self(GstObject* parent)
{
    // GObject requires the parent instance to be the first member, so a pointer to the object is
    // also a pointer to the element.
    return reinterpret_cast<VelmidiDec*>(parent);
}

// ---- sink pad -----------------------------------------------------------------

GstFlowReturn Chain(GstPad*, GstObject* parent, GstBuffer* buffer)
{
    VelmidiDec* self = Self(parent);
    DecoderState& s = *self->state;
    GstMapInfo map;
    GstFlowReturn result = GST_FLOW_OK;
    // Once the song is gathered, a late buffer is released without being added, and upstream still
    // gets GST_FLOW_OK.
    if (!s.gathered && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // Tested before the copy, so the gathered bytes cannot grow past the limit. A song of
        // exactly kMaxSongBytes is taken; one byte more ends in the error.
        if (s.bytes.size() + map.size > mox::kMaxSongBytes) {
            GST_ELEMENT_ERROR(self, STREAM, TOO_LAZY,
                              ("the stream is larger than %u MB, far too large to be a MIDI file",
                               static_cast<unsigned>(mox::kMaxSongBytes >> 20)),
                              (nullptr));
            result = GST_FLOW_ERROR;
        } else {
            // C code calls this function, so the exception has to end here and become a flow
            // error.
            try {
                s.bytes.insert(s.bytes.end(), map.data, map.data + map.size);
            } catch (const std::bad_alloc&) {
                GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("out of memory gathering the song"), (nullptr));
                result = GST_FLOW_ERROR;
            }
        }
        // Reached after a refused or failed copy as well, since each successful map needs its
        // unmap before the buffer is released.
        gst_buffer_unmap(buffer, &map);
    }
    // A chain function owns the buffer it is given, so it is released on every path.
    gst_buffer_unref(buffer);
    return result;
}

// The handler owns the event: the default handler takes over stream-start, and the other branches
// release theirs.
gboolean SinkEvent(GstPad* pad, GstObject* parent, GstEvent* event)
{
    VelmidiDec* self = Self(parent);
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_STREAM_START:
            return gst_pad_event_default(pad, parent, event);
        case GST_EVENT_EOS:
            // The whole song is here: from now on the element plays it.
            gst_event_unref(event);
            // Set before the task starts, so that a seek or position query arriving during the
            // first turn already finds a gathered song.
            self->state->gathered = true;
            // The end of the file is not passed downstream, where it would end the stream before
            // any audio had been sent.
            return gst_pad_start_task(self->srcPad, StreamLoop, self, nullptr);
        default:
            // Upstream's caps, segment and flushes concern the file, not the audio.
            gst_event_unref(event);
            return TRUE;
    }
}

// ---- source pad ---------------------------------------------------------------

gboolean HandleSeek(VelmidiDec* self, GstEvent* event)
{
    gdouble rate;
    GstFormat format;
    GstSeekFlags flags;
    GstSeekType startType, stopType;
    gint64 start, stop;
    gst_event_parse_seek(event, &rate, &format, &flags, &startType, &start, &stopType, &stop);
    // Refused before anything is disturbed: a seek at rate 2.0 or -1.0, or one in bytes, leaves
    // playback running as it was.
    if (format != GST_FORMAT_TIME || rate != 1.0) return FALSE;
    const bool flush = (flags & GST_SEEK_FLAG_FLUSH) != 0;
    // The flush events carry the seek's own number, which lets an application match them to its
    // request.
    const guint32 seqnum = gst_event_get_seqnum(event);
    DecoderState& s = *self->state;

    // Flush-start must come first: it frees a push that is blocked downstream. Without it, taking
    // the stream lock below could wait for as long as a paused sink holds its buffer.
    if (flush) {
        GstEvent* flushStart = gst_event_new_flush_start();
        gst_event_set_seqnum(flushStart, seqnum);
        gst_pad_push_event(self->srcPad, flushStart);
    }
    // Pausing keeps the task from beginning another turn but does not wait for the current one;
    // taking the stream lock does.
    gst_pad_pause_task(self->srcPad);
    GST_PAD_STREAM_LOCK(self->srcPad);  // the task's current turn is over
    {
        // Segment, target and sequence number change together, so code holding the lock does not
        // meet half a seek.
        std::lock_guard lock(s.lock);
        gboolean update;
        gst_segment_do_seek(&s.segment, rate, format, flags, startType, start, stopType, stop, &update);
        // A seek that sets only the stop goes on from where the stream is.
        if (startType == GST_SEEK_TYPE_NONE) {
            // For example, a song started at 0 that has reached 42 s and is given a stop of 60 s
            // gets a segment from 42 s to 60 s. Keeping the old start would send it back to 0.
            s.segment.start = s.segment.time = s.segment.position = s.positionNs;
        }
        // Read after the correction above, so the target and the segment's start agree.
        s.seekNs = s.segment.start;
        s.newSegment = true;
        s.seqnum = seqnum;
    }
    if (flush) {
        // TRUE resets the running time, so what follows the seek is timed from zero again. It is
        // sent while the stream lock is held, so no new audio can overtake it.
        GstEvent* flushStop = gst_event_new_flush_stop(TRUE);
        gst_event_set_seqnum(flushStop, seqnum);
        gst_pad_push_event(self->srcPad, flushStop);
    }
    // Before the end of the file there is nothing to play: the target stays in the state and
    // SinkEvent starts the task later. A task started here cannot begin its turn until the lock is
    // released below.
    if (s.gathered && !s.failed) gst_pad_start_task(self->srcPad, StreamLoop, self, nullptr);
    GST_PAD_STREAM_UNLOCK(self->srcPad);
    return TRUE;
}

// Seeks stop here, because upstream delivers a file and knows nothing of song time. HandleSeek
// only reads the event, so it is released here, while the default handler releases the events it
// is given.
gboolean SrcEvent(GstPad* pad, GstObject* parent, GstEvent* event)
{
    if (GST_EVENT_TYPE(event) != GST_EVENT_SEEK) return gst_pad_event_default(pad, parent, event);
    const gboolean handled = HandleSeek(Self(parent), event);
    gst_event_unref(event);
    return handled;
}

gboolean SrcQuery(GstPad* pad, GstObject* parent, GstQuery* query)
{
    DecoderState& s = *Self(parent)->state;
    GstFormat format;
    switch (GST_QUERY_TYPE(query)) {
        case GST_QUERY_DURATION:
            gst_query_parse_duration(query, &format, nullptr);
            // A negative duration means that the length is not known, and the query fails instead
            // of reporting it.
            if (format != GST_FORMAT_TIME || s.durationNs < 0) return FALSE;
            gst_query_set_duration(query, GST_FORMAT_TIME, s.durationNs);
            return TRUE;
        case GST_QUERY_POSITION:
            gst_query_parse_position(query, &format, nullptr);
            if (format != GST_FORMAT_TIME || !s.gathered) return FALSE;
            gst_query_set_position(query, GST_FORMAT_TIME, static_cast<gint64>(s.positionNs.load()));
            return TRUE;
        case GST_QUERY_SEEKING:
            gst_query_parse_seeking(query, &format, nullptr, nullptr, nullptr);
            if (format != GST_FORMAT_TIME) return FALSE;
            gst_query_set_seeking(query, GST_FORMAT_TIME, TRUE, 0, s.durationNs);
            return TRUE;
        default:
            return gst_pad_query_default(pad, parent, query);
    }
}

gboolean SrcActivateMode(GstPad* pad, GstObject*, GstPadMode mode, gboolean active)
{
    if (mode != GST_PAD_MODE_PUSH) return FALSE;
    // Activation starts no task, since the song has yet to arrive. Deactivation waits for the
    // running turn to end, which ChangeState relies on when it resets the state.
    return active ? TRUE : gst_pad_stop_task(pad);
}

// ---- the element ----------------------------------------------------------------

// ---- properties ---------------------------------------------------------------

enum Property : guint {
    // Numbering starts at 1 because GObject reserves property id 0.
    kPropertyStallTimeout = 1,
    kPropertySettings = 2,
    kPropertyLoops = 3,
    kPropertyFade = 4
};
// Ids not matched by name in SetProperty and GetProperty go to the sound properties, so the two
// ranges must not overlap. A property added after kPropertyFade has to take its place in this
// check.
static_assert(kPropertyFade < kFirstSoundProperty);

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* property)
{
    auto* self = reinterpret_cast<VelmidiDec*>(object);
    if (id == kPropertyStallTimeout) {
        // Taken by the next song opened.
        self->state->stallSeconds = g_value_get_double(value);
    } else if (id == kPropertySettings) {
        // Built before the lock is taken, which is then held just for the move. A null value
        // leaves the list empty and so clears the settings.
        std::vector<std::string> settings;
        if (auto* const* items = static_cast<gchar* const*>(g_value_get_boxed(value)))
            for (; *items != nullptr; ++items) settings.emplace_back(*items);
        std::lock_guard lock(self->state->lock);
        self->state->settings = std::move(settings);
    } else if (id == kPropertyLoops) {
        self->state->loops = g_value_get_int(value);
    } else if (id == kPropertyFade) {
        self->state->fadeSeconds = g_value_get_double(value);
    } else if (!self->state->sound.Set(id, value)) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, property);
    }
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* property)
{
    auto* self = reinterpret_cast<VelmidiDec*>(object);
    if (id == kPropertyStallTimeout) {
        g_value_set_double(value, self->state->stallSeconds);
    } else if (id == kPropertySettings) {
        // The items point into the stored strings, so the lock must last until g_value_set_boxed
        // has copied them.
        std::lock_guard lock(self->state->lock);
        std::vector<const gchar*> items;
        for (const std::string& item : self->state->settings) items.push_back(item.c_str());
        items.push_back(nullptr);
        g_value_set_boxed(value, items.data());
    } else if (id == kPropertyLoops) {
        g_value_set_int(value, self->state->loops);
    } else if (id == kPropertyFade) {
        g_value_set_double(value, self->state->fadeSeconds);
    } else if (!self->state->sound.Get(id, value)) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, property);
    }
}

GstStateChangeReturn ChangeState(GstElement* element, GstStateChange transition)
{
    auto* self = reinterpret_cast<VelmidiDec*>(element);
    // Runs before the parent class activates the pads, so no buffer of the new song can arrive
    // ahead of the reset.
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) self->state->Reset();
    const GstStateChangeReturn result =
        GST_ELEMENT_CLASS(velmidi_dec_parent_class)->change_state(element, transition);
    // The task is stopped by now (the source pad is inactive): the renderers
    // and a temporary song go with the decoder.
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) self->state->Reset();
    return result;
}

}  // namespace

std::string& ElementFolder()
{
    // Constructed on first use, so it does not depend on the order in which static objects are
    // initialised.
    static std::string folder;
    return folder;
}

GType VelmidiDecType()
{
    return velmidi_dec_get_type();
}

void SetElementFolder(const std::string& folder)
{
    ElementFolder() = folder;
}

}  // namespace velmidi::gst

static void velmidi_dec_finalize(GObject* object)
{
    auto* self = reinterpret_cast<VelmidiDec*>(object);
    delete self->state;
    self->state = nullptr;
    // Chained up last, because the parent's finalize ends the object and self must not be touched
    // afterwards.
    G_OBJECT_CLASS(velmidi_dec_parent_class)->finalize(object);
}

static void velmidi_dec_class_init(VelmidiDecClass* klass)
{
    using namespace velmidi::gst;
    GObjectClass* objects = G_OBJECT_CLASS(klass);
    objects->finalize = velmidi_dec_finalize;
    objects->set_property = SetProperty;
    objects->get_property = GetProperty;
    // Without a display the renderer watchdog's prompt cannot show, so a
    // renderer that never answers would hold the streaming thread for ever.
    g_object_class_install_property(
        objects, kPropertyStallTimeout,
        g_param_spec_double("stall-timeout", "Stall timeout",
                            "Seconds the song may make no progress before its renderers are stopped and the "
                            "stream ends in an error naming them (0: wait for ever)",
                            0.0, G_MAXDOUBLE, kDefaultStallSeconds,
                            static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    // velmidi play hands its --set this way: the settings file stays as it is.
    g_object_class_install_property(
        objects, kPropertySettings,
        g_param_spec_boxed("settings", "Settings",
                           "KEY=VALUE settings for this element's songs only, above the settings file, "
                           "never saved",
                           G_TYPE_STRV,
                           static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    // Taken by the next song opened, like the stall timeout.
    g_object_class_install_property(
        objects, kPropertyLoops,
        g_param_spec_int("loops", "Loops",
                         "Times the loop a game song marks plays in all (0: the song as written; -1: as the "
                         "velmidi settings say). Songs without a loop play as written",
                         -1, 99, -1, static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    g_object_class_install_property(
        objects, kPropertyFade,
        g_param_spec_double("fade", "Fade",
                            "Seconds the looped song plays on after its last pass, fading to silence (-1: as "
                            "the velmidi settings say)",
                            -1.0, 60.0, -1.0,
                            static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    // Installs the properties whose values reach the last branch of SetProperty and GetProperty.
    SoundProperties::Install(objects);
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    element->change_state = ChangeState;
    gst_element_class_add_static_pad_template(element, &sinkTemplate);
    gst_element_class_add_static_pad_template(element, &srcTemplate);
    gst_element_class_set_static_metadata(
        element, "velmidi MIDI decoder", "Codec/Decoder/Audio",
        "Plays Standard MIDI Files through velmidi.mox: per-port resets, port splitting and renderer "
        "protection, with the renderer and settings of the velmidi host",
        "velmidi");
}

static void velmidi_dec_init(VelmidiDec* self)
{
    using namespace velmidi::gst;
    // Created before the pads, whose functions read it without a null check.
    self->state = new DecoderState;
    self->sinkPad = gst_pad_new_from_static_template(&sinkTemplate, "sink");
    gst_pad_set_chain_function(self->sinkPad, Chain);
    gst_pad_set_event_function(self->sinkPad, SinkEvent);
    gst_element_add_pad(GST_ELEMENT(self), self->sinkPad);

    self->srcPad = gst_pad_new_from_static_template(&srcTemplate, "src");
    gst_pad_set_event_function(self->srcPad, SrcEvent);
    gst_pad_set_query_function(self->srcPad, SrcQuery);
    gst_pad_set_activatemode_function(self->srcPad, SrcActivateMode);
    // Caps queries are then answered with the caps already set on the pad instead of the whole
    // template, so downstream is not offered a format change midway.
    gst_pad_use_fixed_caps(self->srcPad);
    // The element takes over the new pad's reference, so srcPad is a borrowed pointer and finalize
    // does not release it.
    gst_element_add_pad(GST_ELEMENT(self), self->srcPad);
}
