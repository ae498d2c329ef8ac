// The source pad's task: opening the gathered song through velmidi.mox,
// repositioning after seeks and pushing the decoder's PCM downstream.
#include <gst/audio/audio.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "gst/element_state.h"
#include "gst/song_source.h"
#include "gst/song_tags.h"
#include "gst/turn_reports.h"
#include "hosting/exit_codes.h"
#include "hosting/plugin_reports.h"
#include "hosting/song_time.h"

namespace velmidi::gst {
namespace {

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

bool Stalled(const DecoderState& s)
{
    return s.watch != nullptr && s.watch->Stalled();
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

// The caps and tags of the opened song, sent around the first segment.
void PrepareStreamEvents(DecoderState& s)
{
    const mox::SoundInfo& info = s.decoder->Info();
    GstAudioInfo audio;
    gst_audio_info_set_format(&audio, AudioFormat(info.bitsPerSample), static_cast<gint>(info.sampleRate), 2,
                              nullptr);
    s.pendingCaps = gst_audio_info_to_caps(&audio);
    s.pendingTags = SongTags(s.decoder->Facts() ? &*s.decoder->Facts() : nullptr, s.decoder->PathTaken());
}

// The loops and fade properties, where set, over the settings file's loop settings.
void AddLoopOverrides(const DecoderState& s, std::vector<std::string>& settings)
{
    if (s.loops >= 0) settings.push_back("LoopCount=" + std::to_string(s.loops.load()));
    if (s.fadeSeconds >= 0)
        settings.push_back("LoopFadeMs=" + std::to_string(std::lround(s.fadeSeconds.load() * 1000.0)));
}

bool OpenSong(VelmidiDec* self, TurnReports& reports)
{
    DecoderState& s = *self->state;
    const SongSource source = FindSongSource(self->sinkPad, s.bytes);
    // Made here, on the thread that starts the renderers: the watch stops this thread's children.
    s.watch = std::make_unique<host::RenderWatch>(s.stallSeconds);
    std::vector<std::string> settings;
    {
        std::lock_guard lock(s.lock);
        settings = s.settings;
    }
    AddLoopOverrides(s, settings);
    try {
        s.decoder = std::make_unique<SongDecoder>(ElementFolder(), std::move(s.bytes), source.realFileName,
                                                  source.displayName, settings, s.sound.Sound());
    } catch (const host::HostError& error) {
        if (Stalled(s)) {
            PostStall(self, reports);
        } else {
            PostError(self, error, reports);
        }
        return false;
    }
    s.watch->Rest();
    s.bytes.clear();
    s.durationNs = static_cast<gint64>(s.decoder->DurationNs());
    {
        std::lock_guard lock(s.lock);
        s.segment.duration = s.decoder->DurationNs();
    }
    // Where the stream starts in song time: past the lead-in when silence is skipped.
    const guint64 start = s.decoder->Seek(~guint64{0});
    s.originNs = FramesToNs(start, s.decoder->Info().sampleRate);
    s.positionNs = s.originNs;
    gst_element_post_message(GST_ELEMENT(self), gst_message_new_duration_changed(GST_OBJECT(self)));
    PrepareStreamEvents(s);
    // What the merge drops is told, as render tells it, while the song plays on.
    for (const std::string& line : s.decoder->CutWarnings())
        GST_ELEMENT_WARNING(self, STREAM, DECODE, ("%s", line.c_str()), (nullptr));
    return true;
}

// ---- streaming ----------------------------------------------------------------

bool Flushing(GstPad* pad)
{
    GST_OBJECT_LOCK(pad);
    const bool flushing = GST_PAD_IS_FLUSHING(pad);
    GST_OBJECT_UNLOCK(pad);
    return flushing;
}

struct Repositioned {
    guint64 position;  // song position of the decoder's next frame
    bool interrupted;  // the pad began flushing before target was reached
};

// Reaches target at once through the renderers' seek when every renderer of
// the song offers one. Otherwise a backward target restarts the song, then
// frames are pulled and dropped up to it, under the stall clock from
// fromSeconds on. That pulling gives up as soon as srcPad flushes (a newer
// seek, or the element going down), which would otherwise wait for the song
// to be rendered up to a far target.
Repositioned Reposition(SongDecoder& decoder, host::RenderWatch& watch, double fromSeconds,
                        guint64 targetFrame, GstPad* srcPad)
{
    const guint32 rate = decoder.Info().sampleRate;
    watch.Progress(fromSeconds);
    if (const std::optional<std::uint64_t> reached = decoder.MoveTo(targetFrame)) {
        watch.Rest();
        return {*reached, false};
    }
    guint64 position = decoder.Seek(targetFrame);
    std::vector<std::uint8_t> scratch(std::size_t{decoder.ChunkFrames()} * decoder.FrameBytes());
    bool interrupted = false;
    while (position < targetFrame) {
        if (Flushing(srcPad)) {
            interrupted = true;
            break;
        }
        const auto want =
            static_cast<std::uint32_t>(std::min<guint64>(targetFrame - position, decoder.ChunkFrames()));
        const std::uint32_t got = decoder.Render(scratch.data(), want);
        if (got == 0) break;
        position += got;
        watch.Progress(static_cast<double>(position) / rate);
    }
    watch.Rest();
    return {position, interrupted};
}

// Sends the caps when they are due. False: not now (a seek's flush is on, and
// the next turn tries again) or never (downstream refused them; the stream stops).
bool PushCapsIfDue(VelmidiDec* self)
{
    DecoderState& s = *self->state;
    if (s.pendingCaps == nullptr) return true;
    if (!gst_pad_push_event(self->srcPad, gst_event_new_caps(s.pendingCaps))) {
        if (GST_PAD_IS_FLUSHING(self->srcPad)) return false;
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("downstream takes none of the decoder's formats"),
                          (nullptr));
        StopStreaming(self);
        return false;
    }
    gst_caps_unref(s.pendingCaps);
    s.pendingCaps = nullptr;
    return true;
}

// Applies a pending seek and pushes the segment that follows it, and the
// tags after the first one, as sticky events must come. False when the seek
// was cut short by a flush: nothing is pushed, and the target waits for the
// next turn unless a newer seek has replaced it by then.
bool PushSegmentIfDue(VelmidiDec* self)
{
    DecoderState& s = *self->state;
    const guint32 rate = s.decoder->Info().sampleRate;
    std::optional<guint64> target;
    GstSegment segment;
    guint32 seqnum;
    {
        std::lock_guard lock(s.lock);
        target.swap(s.seekNs);
        if (!target && !s.newSegment) return true;
        s.newSegment = false;
        segment = s.segment;
        seqnum = s.seqnum;
    }
    if (target) {
        const double from = static_cast<double>(s.positionNs.load()) / 1e9;
        const Repositioned got =
            Reposition(*s.decoder, *s.watch, from, NsToFrames(*target, rate), self->srcPad);
        s.positionNs = FramesToNs(got.position, rate);
        if (got.interrupted) {
            std::lock_guard lock(s.lock);
            if (!s.seekNs) s.seekNs = target;
            s.newSegment = true;
            return false;
        }
    }
    const guint64 position = s.positionNs;
    if (!target) {
        segment.start = position;
        segment.time = position;
    }
    segment.position = position;
    GstEvent* event = gst_event_new_segment(&segment);
    gst_event_set_seqnum(event, seqnum);
    gst_pad_push_event(self->srcPad, event);
    if (s.pendingTags != nullptr &&
        gst_pad_push_event(self->srcPad, gst_event_new_tag(gst_tag_list_ref(s.pendingTags)))) {
        gst_tag_list_unref(s.pendingTags);
        s.pendingTags = nullptr;
    }
    return true;
}

void EndStream(VelmidiDec* self)
{
    gst_pad_push_event(self->srcPad, gst_event_new_eos());
    gst_pad_pause_task(self->srcPad);
}

// A renderer that dies mid-song looks like an early end: the stream stops
// more than a second short of what it should hold (a renderer may end on the
// song's last event). It holds the song less its lead-in when silence is
// skipped, counted from the decoder's first position, which is 0 on some
// paths and the first note on others.
bool EndedEarly(const DecoderState& s, guint64 endNs)
{
    return s.durationNs >= 0 && endNs - s.originNs + GST_SECOND < s.decoder->StreamLengthNs();
}

// Streams that ended before their last event without a word from the
// plug-in: a song of one stream is cut short, a split song misses a port.
void TellSilentEarlyEnds(VelmidiDec* self, TurnReports& reports)
{
    DecoderState& s = *self->state;
    const std::vector<std::string> lines = s.decoder->SilentEarlyEnds();
    const bool split = s.decoder->Facts() && s.decoder->Facts()->path == mox::SongPath::Split;
    for (const std::string& line : lines) {
        if (split) {
            GST_ELEMENT_WARNING(self, STREAM, DECODE, ("%s", line.c_str()), (nullptr));
        } else {
            const std::string text = reports.With(line, s.said);
            GST_ELEMENT_ERROR(self, STREAM, DECODE, ("%s", text.c_str()), (nullptr));
        }
    }
}

// The song time where a stream that ended at endNs stopped.
double StoppedAtNs(const DecoderState& s, guint64 endNs)
{
    return static_cast<double>(s.decoder->LeadInNs() + endNs - s.originNs);
}

void PushNextBlock(VelmidiDec* self, TurnReports& reports)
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
    // The stall clock runs only while the decoder is asked: a paused player is no stall.
    s.watch->Progress(static_cast<double>(startNs) / 1e9);
    const std::uint32_t got = decoder.Render(map.data, frames);
    s.watch->Rest();
    gst_buffer_unmap(buffer, &map);
    if (got == 0) {
        gst_buffer_unref(buffer);
        if (Stalled(s)) {
            PostStall(self, reports);
        } else if (EndedEarly(s, startNs)) {
            const std::string text = reports.With(
                "the renderer stopped at " + host::FormatSongTime(StoppedAtNs(s, startNs) / 1e9) + " of " +
                    host::FormatSongTime(static_cast<double>(s.durationNs) / 1e9) + " in " +
                    decoder.SongName() + "; the rest of the song is missing.",
                s.said);
            GST_ELEMENT_ERROR(self, STREAM, DECODE, ("%s", text.c_str()), (nullptr));
        } else {
            TellSilentEarlyEnds(self, reports);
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

}  // namespace

void DecoderState::Reset()
{
    if (pendingCaps != nullptr) gst_caps_unref(pendingCaps);
    pendingCaps = nullptr;
    if (pendingTags != nullptr) gst_tag_list_unref(pendingTags);
    pendingTags = nullptr;
    said.clear();
    decoder.reset();
    watch.reset();
    bytes.clear();
    gathered = false;
    failed = false;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    seekNs.reset();
    newSegment = true;
    seqnum = gst_util_seqnum_next();
    positionNs = 0;
    originNs = 0;
    durationNs = -1;
}

void StreamLoop(gpointer element)
{
    auto* self = static_cast<VelmidiDec*>(element);
    DecoderState& s = *self->state;
    if (s.failed) return (void)gst_pad_pause_task(self->srcPad);
    try {
        TurnReports reports;
        if (!s.decoder && !OpenSong(self, reports)) return StopStreaming(self);
        if (PushCapsIfDue(self) && PushSegmentIfDue(self)) PushNextBlock(self, reports);
        PostWarnings(self, reports);
    } catch (const std::exception& error) {
        GST_ELEMENT_ERROR(self, CORE, FAILED, ("velmididec: %s", error.what()), (nullptr));
        StopStreaming(self);
    }
}

}  // namespace velmidi::gst
