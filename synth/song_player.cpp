// Song playback: from merged events to engine calls at exact frames.

#include "synth/song_player.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <utility>
#include <vector>

#include "synth/note_chase.h"

namespace velmidi::synth {
namespace {

using sequence::EventKind;
using sequence::SeqEvent;

// Takes the first match, so the merged list must be in time order. A note-on with velocity 0 means
// note-off in MIDI and is passed over; velocity sits in bits 16-23, so 0x00643C90 has velocity
// 100. The -1 stays distinct from a first note at time 0.
std::int32_t FindFirstNoteMs(const sequence::SmfSequence& song)
{
    for (std::int32_t i = 0; i < song.eventCount; ++i) {
        const SeqEvent& e = song.events[i];
        if (e.kind == EventKind::NoteOn && ((e.message >> 16) & 0xFF) != 0) return e.timeMs;
    }
    return -1;
}

// Notes struck a second, from the first sounding note to the last event (a
// second at least).
double NotesPerSecond(const sequence::SmfSequence& song, std::int32_t firstNoteMs)
{
    std::uint64_t notes = 0;
    for (std::int32_t i = 0; i < song.eventCount; ++i) {
        const SeqEvent& e = song.events[i];
        if (e.kind == EventKind::NoteOn && ((e.message >> 16) & 0xFF) != 0) ++notes;
    }
    if (notes == 0 || song.eventCount == 0) return 0;
    const std::int64_t spanMs =
        static_cast<std::int64_t>(song.events[song.eventCount - 1].timeMs) - firstNoteMs;
    return static_cast<double>(notes) * 1000.0 / static_cast<double>(std::max<std::int64_t>(spanMs, 1000));
}

std::int32_t Peak(const std::int16_t* samples, std::uint32_t count)
{
    std::int32_t peak = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::int32_t v = samples[i] < 0 ? -samples[i] : samples[i];
        peak = std::max(peak, v);
    }
    return peak;
}

// A path for messages, in UTF-8 whatever the system code page.
std::string Shown(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

// Works from absolute time, so dropped fractions do not add up over a song. With the first note at
// 1000 ms and 44100 Hz, an event at 1010 ms falls on frame 441 and one at 1001 ms on frame 44. A
// firstNoteMs of -1 counts from time 0.
std::uint64_t EventFrame(std::int32_t timeMs, std::int32_t firstNoteMs, std::uint32_t sampleRate)
{
    if (timeMs <= firstNoteMs) return 0;
    const std::int64_t start = firstNoteMs < 0 ? 0 : firstNoteMs;
    const std::int64_t elapsedMs = static_cast<std::int64_t>(timeMs) - start;
    return static_cast<std::uint64_t>(elapsedMs) * sampleRate / 1000;
}

std::uint32_t SynthChannel(renderer::RendererKind kind, std::uint8_t port, std::uint8_t channel)
{
    if (kind == renderer::RendererKind::TimidiCP) return channel & 0x0F;
    return 16u * (port % kMaxPortBlocks) + (channel & 0x0F);
}

bool SongPlayer::LoadFile(const std::filesystem::path& path, std::string* error)
{
    song_.reset();
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = "cannot open the MIDI file '" + Shown(path) + "'";
        return false;
    }
    std::vector<std::uint8_t> bytes;
    char chunk[65536];
    while (bytes.size() <= renderer::kMaxSongBytes && file.read(chunk, sizeof chunk).gcount() > 0) {
        const auto* start = reinterpret_cast<const std::uint8_t*>(chunk);
        bytes.insert(bytes.end(), start, start + file.gcount());
    }
    if (file.bad()) {
        *error = "cannot read the MIDI file '" + Shown(path) + "'";
        return false;
    }
    if (bytes.size() > renderer::kMaxSongBytes) {
        *error = "the MIDI file '";
        *error += Shown(path);
        *error += "' is larger than ";
        *error += std::to_string(renderer::kMaxSongBytes >> 20);
        *error += " MiB";
        return false;
    }
    if (!LoadBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()), error)) {
        std::string located = "'";
        located += Shown(path);
        located += "': ";
        located += *error;
        *error = std::move(located);
        return false;
    }
    return true;
}

bool SongPlayer::LoadBytes(const std::uint8_t* bytes, std::uint32_t size, std::string* error)
{
    song_.reset();
    firstNoteMs_ = -1;
    auto song = std::make_unique<sequence::SmfSequence>();
    if (!song->Load(bytes, size)) {
        *error = "not a Standard MIDI File";
        return false;
    }
    // The file is played to its end: a per-port file may rest for minutes
    // while other ports play, and the song's length is the plug-in's to tell.
    if (!song->MergeTracks(sequence::MergeExtent::WholeFile) || !song->events) {
        *error = "the tracks could not be merged";
        return false;
    }
    firstNoteMs_ = FindFirstNoteMs(*song);
    notesPerSecond_ = NotesPerSecond(*song, firstNoteMs_);
    song_ = std::move(song);
    engine_ = nullptr;
    return true;
}

// The highest block in use decides, not the number of ports: a song on ports 0 and 2 alone needs
// 48 channels.
std::uint32_t SongPlayer::ChannelsNeeded() const
{
    if (kind_ == renderer::RendererKind::TimidiCP || !song_) return 16;
    std::uint32_t blocks = 1;
    for (std::int32_t i = 0; i < song_->eventCount; ++i) {
        blocks = std::max(blocks, song_->events[i].port % kMaxPortBlocks + 1u);
    }
    return 16 * blocks;
}

void SongPlayer::Start(SynthEngine* engine, std::uint32_t sampleRate)
{
    Rewind(engine, sampleRate);
    if (engine_) engine_->AlignTo(firstNoteMs_ < 0 ? 0 : EventFrame(firstNoteMs_, 0, sampleRate_));
}

std::uint64_t SongPlayer::Seek(SynthEngine* engine, std::uint32_t sampleRate, std::uint64_t target)
{
    Rewind(engine, sampleRate);
    if (!engine_) return 0;
    // Past the last event nothing is known without rendering the release
    // tail, so the song's end is taken to be its last event.
    const std::int32_t count = song_->eventCount;
    const std::uint64_t end = count > 0 ? FrameOf(song_->events[count - 1]) : 0;
    if (target > end) target = end;
    ChaseTo(target);
    return target;
}

std::uint64_t SongPlayer::FrameOf(const SeqEvent& event) const
{
    return EventFrame(event.timeMs, firstNoteMs_, sampleRate_);
}

// Events at the target itself are left for playback, which applies them
// before the target's first frame, as a straight render does.
void SongPlayer::ChaseTo(std::uint64_t target)
{
    NoteChase chase(engine_->ChannelCount());
    std::int32_t i = 0;
    for (; i < song_->eventCount; ++i) {
        const SeqEvent& e = song_->events[i];
        if (FrameOf(e) >= target) break;
        if (sequence::IsChannelKind(e.kind)) {
            const std::uint8_t status = e.message & 0xFF;
            if (status >= 0x80 && status < 0xF0 &&
                chase.TakeMessage(SynthChannel(kind_, e.port, status & 0x0F), status, (e.message >> 8) & 0x7F,
                                  (e.message >> 16) & 0x7F))
                continue;
        } else if (sequence::IsResetKind(e.kind)) {
            chase.TakeReset();
        }
        ApplyEvent(e);
    }
    nextEvent_ = i;
    frame_ = target;
    const std::uint64_t startFrame = firstNoteMs_ < 0 ? 0 : EventFrame(firstNoteMs_, 0, sampleRate_);
    engine_->AlignTo(startFrame + target);
    // A note let go under the pedal is struck and let go again, so that the
    // pedal holds it as it held it before.
    for (const ChasedNote& note : chase.Held()) {
        engine_->ShortMessage(note.channel, 0x90, note.key, note.velocity);
        if (note.sustained) engine_->ShortMessage(note.channel, 0x80, note.key, 0);
    }
}

void SongPlayer::Rewind(SynthEngine* engine, std::uint32_t sampleRate)
{
    engine_ = song_ ? engine : nullptr;
    sampleRate_ = sampleRate;
    if (engine_) engine_->ExpectNotesPerSecond(notesPerSecond_);
    if (engine_) engine_->Reset();
    frame_ = 0;
    nextEvent_ = 0;
    tailFrames_ = 0;
    lastPeak_ = 0;
    quietFrames_ = 0;
    finished_ = false;
}

void SongPlayer::ApplyEvent(const SeqEvent& event)
{
    if (sequence::IsChannelKind(event.kind)) {
        const std::uint8_t status = event.message & 0xFF;
        if (status < 0x80 || status >= 0xF0) return;  // system messages have no channel
        engine_->ShortMessage(SynthChannel(kind_, event.port, status & 0x0F), status,
                              (event.message >> 8) & 0x7F, (event.message >> 16) & 0x7F);
    } else if (sequence::OwnsSysEx(event.kind) && event.sysEx) {
        const sequence::SysExBlock& block = *event.sysEx;
        // The length test comes first so that both end bytes can be read. F0 7E 7F 09 01 F7 is
        // passed on as the four bytes between its ends.
        if (block.length < 2 || block.data[0] != 0xF0 || block.data[block.length - 1] != 0xF7) return;
        engine_->SysEx(event.kind, block.data + 1, block.length - 2);
    }
}

void SongPlayer::ApplyDueEvents()
{
    while (nextEvent_ < song_->eventCount) {
        const SeqEvent& e = song_->events[nextEvent_];
        // Events before the first note map to frame 0, so the programs and controllers they set
        // are in force before the first sample is rendered.
        if (EventFrame(e.timeMs, firstNoteMs_, sampleRate_) > frame_) break;
        ApplyEvent(e);
        ++nextEvent_;
        quietFrames_ = 0;  // silence counts from the last event on
    }
}

void SongPlayer::RenderChunk(std::int16_t* out, std::uint32_t frames)
{
    engine_->Render(out, frames);
    lastPeak_ = Peak(out, 2 * frames);
    quietFrames_ = lastPeak_ <= kSilencePeak ? quietFrames_ + frames : 0;
    frame_ += frames;
}

// Up to room frames in one span, up to the last event's frame at most: from
// there on the release tail is watched chunk by chunk. Every event before the
// span's end is queued at its frame. Returns the frames rendered; 0 when the
// events due now were the last ones, applied at once.
std::uint32_t SongPlayer::RenderSpan(std::int16_t* out, std::uint32_t room)
{
    const std::uint64_t last = FrameOf(song_->events[song_->eventCount - 1]);
    const auto frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(room, last - frame_));
    if (frames == 0) {
        ApplyDueEvents();
        return 0;
    }
    engine_->BeginSpan();
    bool events = false;
    std::uint32_t lastOffset = 0;
    while (nextEvent_ < song_->eventCount) {
        const SeqEvent& e = song_->events[nextEvent_];
        const std::uint64_t at = FrameOf(e);
        if (at >= frame_ + frames) break;
        lastOffset = static_cast<std::uint32_t>(at - frame_);
        engine_->SpanAt(lastOffset);
        ApplyEvent(e);
        ++nextEvent_;
        events = true;
    }
    engine_->EndSpan(out, frames);
    // As if the span had been cut at its last event: the peak and the quiet
    // count are those of the stretch after it.
    const std::uint32_t after = frames - lastOffset;
    lastPeak_ = Peak(out + 2 * lastOffset, 2 * after);
    if (lastPeak_ > kSilencePeak)
        quietFrames_ = 0;
    else
        quietFrames_ = (events ? 0 : quietFrames_) + after;
    frame_ += frames;
    return frames;
}

std::uint32_t SongPlayer::Render(std::int16_t* out, std::uint32_t frames)
{
    std::uint32_t written = 0;
    const std::uint64_t tailLimit = static_cast<std::uint64_t>(kTailMaxMs) * sampleRate_ / 1000;
    const std::uint64_t quietLimit = static_cast<std::uint64_t>(kQuietEndMs) * sampleRate_ / 1000;
    while (written < frames && Playing()) {
        if (engine_->RendersSpans() && nextEvent_ < song_->eventCount) {
            written += RenderSpan(out + 2 * written, frames - written);
            continue;
        }
        ApplyDueEvents();
        std::uint32_t n = frames - written;
        if (nextEvent_ < song_->eventCount) {
            const SeqEvent& e = song_->events[nextEvent_];
            n = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(n, EventFrame(e.timeMs, firstNoteMs_, sampleRate_) - frame_));
        } else {
            // After the last event: play on until no voice sounds and the last
            // chunk was silent (reverb rings after the voices), or until a
            // stretch of silence (voices fading below hearing), or the bound.
            const bool silent = lastPeak_ <= kSilencePeak;
            if ((silent && engine_->ActiveVoices() == 0) || quietFrames_ >= quietLimit ||
                tailFrames_ >= tailLimit) {
                finished_ = true;
                break;
            }
            n = static_cast<std::uint32_t>(
                std::min<std::uint64_t>({n, kTailChunkFrames, tailLimit - tailFrames_}));
            tailFrames_ += n;
        }
        RenderChunk(out + 2 * written, n);
        written += n;
    }
    return written;
}

}  // namespace velmidi::synth
