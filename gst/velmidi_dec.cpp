// The velmididec element: gathers the song from upstream, opens it through
// velmidi.mox once upstream ends, and streams the decoder's PCM from a task
// on its source pad, answering duration, position and seeks itself.
#include "gst/velmidi_dec.h"

#include <gst/audio/audio.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "gst/song_decoder.h"
#include "gst/song_source.h"
#include "gst/song_tags.h"
#include "gst/song_title.h"
#include "host/exit_codes.h"
#include "host/progress.h"
#include "host/song_census.h"

namespace velmidi::gst {
namespace {

std::string& ElementFolder()
{
    static std::string folder;
    return folder;
}

// What the element keeps between its pads' threads. The streaming task owns
// decoder; the seek handler hands it targets through seekNs under lock.
struct DecoderState {
    std::vector<std::uint8_t> bytes;  // the song as gathered; sink thread until upstream ends
    std::atomic<bool> gathered{false};
    std::unique_ptr<SongDecoder> decoder;
    bool failed = false;            // the task posted an error and sent EOS
    std::mutex lock;                // guards segment, seekNs and newSegment
    GstSegment segment;             // output, TIME
    std::optional<guint64> seekNs;  // a target the task has not reached yet
    bool newSegment = true;
    guint32 seqnum = 0;  // of the seek behind the next segment
    std::atomic<guint64> positionNs{0};
    std::atomic<gint64> durationNs{-1};
    GstTagList* pendingTags = nullptr;  // owned; sent after the first segment

    void Reset()
    {
        if (pendingTags != nullptr) gst_tag_list_unref(pendingTags);
        pendingTags = nullptr;
        decoder.reset();
        bytes.clear();
        gathered = false;
        failed = false;
        gst_segment_init(&segment, GST_FORMAT_TIME);
        seekNs.reset();
        newSegment = true;
        seqnum = gst_util_seqnum_next();
        positionNs = 0;
        durationNs = -1;
    }
};

}  // namespace
}  // namespace velmidi::gst

struct VelmidiDec {
    GstElement parent;
    GstPad* sinkPad;
    GstPad* srcPad;
    velmidi::gst::DecoderState* state;  // owned; made in init, freed in finalize
};

struct VelmidiDecClass {
    GstElementClass parentClass;
};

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
    return reinterpret_cast<VelmidiDec*>(parent);
}

guint64 FramesToNs(guint64 frames, guint32 rate)
{
    return gst_util_uint64_scale_int(frames, GST_SECOND, static_cast<gint>(rate));
}

guint64 NsToFrames(guint64 ns, guint32 rate)
{
    return gst_util_uint64_scale_int_round(ns, static_cast<gint>(rate), GST_SECOND);
}

GstAudioFormat AudioFormat(std::int32_t bitsPerSample)
{
    return bitsPerSample == 16   ? GST_AUDIO_FORMAT_S16LE
           : bitsPerSample == 24 ? GST_AUDIO_FORMAT_S24LE
                                 : GST_AUDIO_FORMAT_F64LE;
}

// ---- errors -------------------------------------------------------------------

void PostError(VelmidiDec* self, const host::HostError& error)
{
    switch (error.Code()) {
        case host::ExitCode::NotMidi:
            GST_ELEMENT_ERROR(self, STREAM, WRONG_TYPE, ("%s", error.what()), (nullptr));
            break;
        case host::ExitCode::NoRenderer:
        case host::ExitCode::NoPlugin:
            GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND, ("%s", error.what()), (nullptr));
            break;
        case host::ExitCode::SettingsFailed:
            GST_ELEMENT_ERROR(self, RESOURCE, SETTINGS, ("%s", error.what()), (nullptr));
            break;
        case host::ExitCode::OutputFailed:
            GST_ELEMENT_ERROR(self, RESOURCE, WRITE, ("%s", error.what()), (nullptr));
            break;
        default:
            GST_ELEMENT_ERROR(self, STREAM, DECODE, ("%s", error.what()), (nullptr));
            break;
    }
}

// After an error the task stops and downstream gets EOS, so that a pipeline
// whose bus is not watched still ends.
void StopStreaming(VelmidiDec* self)
{
    self->state->failed = true;
    gst_pad_push_event(self->srcPad, gst_event_new_eos());
    gst_pad_pause_task(self->srcPad);
}

// ---- opening ------------------------------------------------------------------

bool PushCaps(VelmidiDec* self, const SongDecoder& decoder, const std::string& title)
{
    const mox::SoundInfo& info = decoder.Info();
    GstAudioInfo audio;
    gst_audio_info_set_format(&audio, AudioFormat(info.bitsPerSample), static_cast<gint>(info.sampleRate), 2,
                              nullptr);
    GstCaps* caps = gst_audio_info_to_caps(&audio);
    const bool pushed = gst_pad_push_event(self->srcPad, gst_event_new_caps(caps));
    gst_caps_unref(caps);
    if (!pushed) return false;
    self->state->pendingTags = SongTags(title, decoder.PathTaken());
    return true;
}

bool OpenSong(VelmidiDec* self)
{
    DecoderState& s = *self->state;
    const SongSource source = FindSongSource(self->sinkPad, s.bytes);
    const std::string title = SongTitle(s.bytes.data(), static_cast<std::uint32_t>(s.bytes.size()));
    try {
        s.decoder = std::make_unique<SongDecoder>(ElementFolder(), std::move(s.bytes), source.realFileName,
                                                  source.displayName);
    } catch (const host::HostError& error) {
        PostError(self, error);
        return false;
    }
    s.bytes.clear();
    s.durationNs = static_cast<gint64>(s.decoder->DurationNs());
    {
        std::lock_guard lock(s.lock);
        s.segment.duration = s.decoder->DurationNs();
    }
    // Where the stream starts in song time: past the lead-in when silence is skipped.
    const guint64 start = s.decoder->Seek(~guint64{0});
    s.positionNs = FramesToNs(start, s.decoder->Info().sampleRate);
    gst_element_post_message(GST_ELEMENT(self), gst_message_new_duration_changed(GST_OBJECT(self)));
    return PushCaps(self, *s.decoder, title);
}

// ---- streaming ----------------------------------------------------------------

// Reaches target: a backward one restarts the song, then frames are pulled
// and dropped up to it. Returns the song position reached, in frames.
guint64 Reposition(SongDecoder& decoder, guint64 targetFrame)
{
    guint64 position = decoder.Seek(targetFrame);
    std::vector<std::uint8_t> scratch(std::size_t{decoder.ChunkFrames()} * decoder.FrameBytes());
    while (position < targetFrame) {
        const auto want =
            static_cast<std::uint32_t>(std::min<guint64>(targetFrame - position, decoder.ChunkFrames()));
        const std::uint32_t got = decoder.Render(scratch.data(), want);
        if (got == 0) break;
        position += got;
    }
    return position;
}

// Applies a pending seek and pushes the segment that follows it.
void PushSegmentIfDue(VelmidiDec* self)
{
    DecoderState& s = *self->state;
    const guint32 rate = s.decoder->Info().sampleRate;
    std::optional<guint64> target;
    GstSegment segment;
    guint32 seqnum;
    {
        std::lock_guard lock(s.lock);
        target.swap(s.seekNs);
        if (!target && !s.newSegment) return;
        s.newSegment = false;
        segment = s.segment;
        seqnum = s.seqnum;
    }
    if (target) s.positionNs = FramesToNs(Reposition(*s.decoder, NsToFrames(*target, rate)), rate);
    const guint64 position = s.positionNs;
    if (!target) {
        segment.start = position;
        segment.time = position;
    }
    segment.position = position;
    GstEvent* event = gst_event_new_segment(&segment);
    gst_event_set_seqnum(event, seqnum);
    gst_pad_push_event(self->srcPad, event);
    // Tags follow the segment, as sticky events must.
    if (s.pendingTags != nullptr) {
        gst_pad_push_event(self->srcPad, gst_event_new_tag(s.pendingTags));
        s.pendingTags = nullptr;
    }
}

void EndStream(VelmidiDec* self)
{
    gst_pad_push_event(self->srcPad, gst_event_new_eos());
    gst_pad_pause_task(self->srcPad);
}

// A renderer that dies mid-song looks like an early end: the stream stops
// more than a second before the song's last event (a renderer may end on it).
bool EndedEarly(const DecoderState& s, guint64 endNs)
{
    return s.durationNs >= 0 && endNs + GST_SECOND < static_cast<guint64>(s.durationNs.load());
}

void PushNextBlock(VelmidiDec* self)
{
    DecoderState& s = *self->state;
    SongDecoder& decoder = *s.decoder;
    const guint32 rate = decoder.Info().sampleRate;
    guint64 stopNs;
    {
        std::lock_guard lock(s.lock);
        stopNs = s.segment.stop;
    }
    const guint64 startNs = s.positionNs;
    if (GST_CLOCK_TIME_IS_VALID(stopNs) && startNs >= stopNs) return EndStream(self);

    const std::uint32_t frames = decoder.ChunkFrames();
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, std::size_t{frames} * decoder.FrameBytes(), nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    const std::uint32_t got = decoder.Render(map.data, frames);
    gst_buffer_unmap(buffer, &map);
    if (got == 0) {
        gst_buffer_unref(buffer);
        if (EndedEarly(s, startNs)) {
            const std::string text = "the renderer stopped at " + host::FormatSongTime(startNs / 1e9) +
                                     " of " + host::FormatSongTime(static_cast<double>(s.durationNs) / 1e9) +
                                     " in " + decoder.SongName() + "; the rest of the song is missing.";
            GST_ELEMENT_ERROR(self, STREAM, DECODE, ("%s", text.c_str()), (nullptr));
        }
        return EndStream(self);
    }
    gst_buffer_set_size(buffer, std::size_t{got} * decoder.FrameBytes());
    const guint64 startFrame = NsToFrames(startNs, rate);
    const guint64 endNs = FramesToNs(startFrame + got, rate);
    GST_BUFFER_PTS(buffer) = startNs;
    GST_BUFFER_DURATION(buffer) = endNs - startNs;
    GST_BUFFER_OFFSET(buffer) = startFrame;
    GST_BUFFER_OFFSET_END(buffer) = startFrame + got;
    s.positionNs = endNs;

    const GstFlowReturn flow = gst_pad_push(self->srcPad, buffer);
    if (flow == GST_FLOW_OK) return;
    gst_pad_pause_task(self->srcPad);
    if (flow == GST_FLOW_EOS) {
        gst_pad_push_event(self->srcPad, gst_event_new_eos());
    } else if (flow == GST_FLOW_NOT_LINKED || flow < GST_FLOW_EOS) {
        GST_ELEMENT_FLOW_ERROR(self, flow);
        gst_pad_push_event(self->srcPad, gst_event_new_eos());
    }
}

void StreamLoop(gpointer data)
{
    auto* self = static_cast<VelmidiDec*>(data);
    DecoderState& s = *self->state;
    if (s.failed) return (void)gst_pad_pause_task(self->srcPad);
    try {
        if (!s.decoder && !OpenSong(self)) return StopStreaming(self);
        PushSegmentIfDue(self);
        PushNextBlock(self);
    } catch (const std::exception& error) {
        GST_ELEMENT_ERROR(self, CORE, FAILED, ("velmididec: %s", error.what()), (nullptr));
        StopStreaming(self);
    }
}

// ---- sink pad -----------------------------------------------------------------

GstFlowReturn Chain(GstPad*, GstObject* parent, GstBuffer* buffer)
{
    VelmidiDec* self = Self(parent);
    DecoderState& s = *self->state;
    GstMapInfo map;
    GstFlowReturn result = GST_FLOW_OK;
    if (!s.gathered && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        if (s.bytes.size() + map.size > host::kMaxSongBytes) {
            GST_ELEMENT_ERROR(self, STREAM, TOO_LAZY,
                              ("the stream is larger than %u MB, far too large to be a MIDI file",
                               static_cast<unsigned>(host::kMaxSongBytes >> 20)),
                              (nullptr));
            result = GST_FLOW_ERROR;
        } else {
            try {
                s.bytes.insert(s.bytes.end(), map.data, map.data + map.size);
            } catch (const std::bad_alloc&) {
                GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("out of memory gathering the song"), (nullptr));
                result = GST_FLOW_ERROR;
            }
        }
        gst_buffer_unmap(buffer, &map);
    }
    gst_buffer_unref(buffer);
    return result;
}

gboolean SinkEvent(GstPad* pad, GstObject* parent, GstEvent* event)
{
    VelmidiDec* self = Self(parent);
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_STREAM_START:
            return gst_pad_event_default(pad, parent, event);
        case GST_EVENT_EOS:
            // The whole song is here: from now on the element plays it.
            gst_event_unref(event);
            self->state->gathered = true;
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
    if (format != GST_FORMAT_TIME || rate != 1.0) return FALSE;
    const bool flush = (flags & GST_SEEK_FLAG_FLUSH) != 0;
    const guint32 seqnum = gst_event_get_seqnum(event);
    DecoderState& s = *self->state;

    if (flush) {
        GstEvent* flushStart = gst_event_new_flush_start();
        gst_event_set_seqnum(flushStart, seqnum);
        gst_pad_push_event(self->srcPad, flushStart);
    }
    gst_pad_pause_task(self->srcPad);
    GST_PAD_STREAM_LOCK(self->srcPad);  // the task's current turn is over
    {
        std::lock_guard lock(s.lock);
        gboolean update;
        gst_segment_do_seek(&s.segment, rate, format, flags, startType, start, stopType, stop, &update);
        // A seek that sets only the stop goes on from where the stream is.
        if (startType == GST_SEEK_TYPE_NONE) {
            s.segment.start = s.segment.time = s.segment.position = s.positionNs;
        }
        s.seekNs = s.segment.start;
        s.newSegment = true;
        s.seqnum = seqnum;
    }
    if (flush) {
        GstEvent* flushStop = gst_event_new_flush_stop(TRUE);
        gst_event_set_seqnum(flushStop, seqnum);
        gst_pad_push_event(self->srcPad, flushStop);
    }
    if (s.gathered && !s.failed) gst_pad_start_task(self->srcPad, StreamLoop, self, nullptr);
    GST_PAD_STREAM_UNLOCK(self->srcPad);
    return TRUE;
}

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
    return active ? TRUE : gst_pad_stop_task(pad);
}

// ---- the element ----------------------------------------------------------------

GstStateChangeReturn ChangeState(GstElement* element, GstStateChange transition)
{
    auto* self = reinterpret_cast<VelmidiDec*>(element);
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) self->state->Reset();
    const GstStateChangeReturn result =
        GST_ELEMENT_CLASS(velmidi_dec_parent_class)->change_state(element, transition);
    // The task is stopped by now (the source pad is inactive): the renderers
    // and a temporary song go with the decoder.
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) self->state->Reset();
    return result;
}

}  // namespace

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
    G_OBJECT_CLASS(velmidi_dec_parent_class)->finalize(object);
}

static void velmidi_dec_class_init(VelmidiDecClass* klass)
{
    using namespace velmidi::gst;
    G_OBJECT_CLASS(klass)->finalize = velmidi_dec_finalize;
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
    self->state = new DecoderState;
    self->state->Reset();
    self->sinkPad = gst_pad_new_from_static_template(&sinkTemplate, "sink");
    gst_pad_set_chain_function(self->sinkPad, Chain);
    gst_pad_set_event_function(self->sinkPad, SinkEvent);
    gst_element_add_pad(GST_ELEMENT(self), self->sinkPad);

    self->srcPad = gst_pad_new_from_static_template(&srcTemplate, "src");
    gst_pad_set_event_function(self->srcPad, SrcEvent);
    gst_pad_set_query_function(self->srcPad, SrcQuery);
    gst_pad_set_activatemode_function(self->srcPad, SrcActivateMode);
    gst_pad_use_fixed_caps(self->srcPad);
    gst_element_add_pad(GST_ELEMENT(self), self->srcPad);
}
