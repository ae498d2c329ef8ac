#pragma once
// The one reader of a track's bytes: the delta times and the tick they add
// up to, running status, meta events, and the lengths of SysEx and channel
// events.
//
// A track is read in one of two ways. The pre-scan reads a track chunk as
// the file has it, every length checked, to find where the track must be
// cut (ReadDeltaChecked, ReadHead). Every later reader reads the track as
// the loader kept it, which ends at an event boundary and holds only events
// that read whole, so nothing but the track's end is tested: the merge's
// per-event loop pays for no other bound (ReadDelta, TakeMeta, Parse, Skip,
// and WalkTrack over them).

#include <cstdint>

#include "sequence/event_parse.h"
#include "sequence/sequence.h"

namespace velmidi::sequence::detail {

// Meta events (FF type length data) that the readers look at.
inline constexpr std::uint8_t kMetaStatus = 0xFF;
inline constexpr std::uint8_t kMetaText = 0x01;  // FF 01 to FF 0F carry text
inline constexpr std::uint8_t kMetaLastText = 0x0F;
inline constexpr std::uint8_t kMetaLyric = 0x05;
inline constexpr std::uint8_t kMetaCuePoint = 0x07;
inline constexpr std::uint8_t kMetaPort = 0x21;
inline constexpr std::uint8_t kMetaEndOfTrack = 0x2F;
inline constexpr std::uint8_t kMetaSetTempo = 0x51;

struct MetaEvent {
    std::uint8_t type;         // FF type: 01 text, 02 copyright, 03 track name, ...
    const std::uint8_t* data;  // inside the track's bytes
    std::uint32_t length;
    // The track's ticks up to the event, wider than the clock: given by the
    // meta event walk (track_meta.h); TakeMeta leaves it 0.
    std::uint64_t tick = 0;
};

// What the pre-scan learns of the event at the reader's position before it
// trusts it.
enum class HeadKind : std::uint8_t { Unreadable, Meta, SysEx, Channel };
struct EventHead {
    HeadKind kind;
    std::uint8_t metaType;  // Meta: its type
    std::uint32_t body;     // Meta: the offset of its data
    std::uint32_t size;     // Meta: the length of its data
    // Behind the event; may lie past the track, and in 64 bits no length
    // wraps. A SysEx length that cannot be read ends past every track.
    std::uint64_t end;
};
inline constexpr std::uint64_t kPastEveryTrack = ~std::uint64_t{0};

class TrackReader {
public:
    TrackReader(const std::uint8_t* data, std::uint32_t length) : data_(data), length_(length) {}
    // Where the merge left the track.
    explicit TrackReader(const TrackCursor& t)
        : data_(t.data),
          length_(t.length),
          pos_(t.pos),
          tick_(t.tick),
          runningStatus_(t.runningStatus),
          deltaRead_(t.pending != 0)
    {
    }
    void SaveTo(TrackCursor& t) const
    {
        t.pos = pos_;
        t.tick = tick_;
        t.pending = deltaRead_ ? 1 : 0;
        t.runningStatus = runningStatus_;
    }

    const std::uint8_t* Here() const { return data_ + pos_; }
    std::uint32_t Pos() const { return pos_; }
    std::uint32_t Tick() const { return tick_; }  // up to the event at pos, its delta included once read
    bool AtEnd() const { return pos_ >= length_; }
    // The delta of the event at pos is in the tick; the event is not read yet.
    bool DeltaRead() const { return deltaRead_; }

    // ---- a track as the loader kept it ----------------------------------------

    void ReadDelta()
    {
        std::uint32_t delta = data_[pos_];
        if (delta < 0x80) {
            ++pos_;
        } else {
            pos_ += ReadVarLenInline(data_ + pos_, &delta, 4);
        }
        tick_ += delta;
        deltaRead_ = true;
    }
    bool AtMeta() const { return data_[pos_] == kMetaStatus; }
    // The meta event at pos, which the reader moves past.
    MetaEvent TakeMeta()
    {
        std::uint32_t size = 0;
        const std::uint32_t sizeBytes = ReadVarLenInline(data_ + pos_ + 2, &size, 4);
        const MetaEvent meta{data_[pos_ + 1], data_ + pos_ + 2 + sizeBytes, size};
        pos_ += 2 + sizeBytes + size;
        deltaRead_ = false;
        return meta;
    }
    // The event at pos (never a meta event) into event.
    template <Slot slot = Slot::InUse>
    void Parse(SeqEvent* event)
    {
        pos_ += ParseTrackEventInline<slot>(data_ + pos_, event, &runningStatus_);
        deltaRead_ = false;
    }
    // Moves past the event at pos (never a meta event) without making it, as
    // Parse would read it; true when Parse would make a NoteOn of it.
    bool Skip()
    {
        deltaRead_ = false;
        const std::uint8_t first = data_[pos_];
        if (IsSysExStatus(first)) {
            std::uint32_t length = 0;
            pos_ += SysExEventHead(data_ + pos_, &length) + length;
            return false;
        }
        const std::uint32_t used = TakeRunningStatus(first, &runningStatus_);
        const std::uint32_t status = runningStatus_;
        const std::uint8_t* data = data_ + pos_ + used;
        pos_ += used + ChannelDataBytes(status);
        if (ChannelDataBytes(status) == 1) return false;
        const std::uint32_t message = status | (std::uint32_t{data[0]} << 8) | (std::uint32_t{data[1]} << 16);
        return ClassifyShortMessage(message) == EventKind::NoteOn;
    }

    // ---- a track chunk as the file has it -------------------------------------

    // False when no delta can be read at pos or no byte follows it.
    bool ReadDeltaChecked()
    {
        std::uint32_t delta = 0;
        const std::uint32_t deltaBytes = ReadVarLenInline(data_ + pos_, &delta, length_ - pos_);
        if (deltaBytes == 0 || length_ - pos_ <= deltaBytes) return false;
        pos_ += deltaBytes;
        tick_ += delta;
        deltaRead_ = true;
        return true;
    }
    // The head of the event at pos (pos below the length); takes its
    // running status. The reader stays at the event until MoveTo.
    EventHead ReadHead()
    {
        EventHead head{HeadKind::Unreadable, 0, 0, 0, 0};
        const std::uint32_t at = pos_;
        const std::uint8_t first = data_[at];
        if (first == kMetaStatus) {
            if (length_ - at <= 2) return head;  // a type byte and a length must follow
            std::uint32_t size = 0;
            const std::uint32_t sizeBytes = ReadVarLenInline(data_ + at + 2, &size, length_ - (at + 2));
            if (sizeBytes == 0) return head;
            head.kind = HeadKind::Meta;
            head.metaType = data_[at + 1];
            head.body = at + 2 + sizeBytes;
            head.size = size;
            head.end = std::uint64_t{head.body} + size;
            return head;
        }
        if (IsSysExStatus(first)) {
            if (length_ - at <= 1) return head;
            head.kind = HeadKind::SysEx;
            std::uint32_t size = 0;
            const std::uint32_t sizeBytes = ReadVarLenInline(data_ + at + 1, &size, length_ - (at + 1));
            head.end = sizeBytes == 0 ? kPastEveryTrack : std::uint64_t{at} + 1 + sizeBytes + size;
            return head;
        }
        if (first > 0xF0) return head;  // system common and real-time bytes do not belong in a track
        const std::uint32_t statusBytes = TakeRunningStatus(first, &runningStatus_);
        if (runningStatus_ == 0) return head;  // a data byte with no status to run on
        head.kind = HeadKind::Channel;
        head.end = std::uint64_t{at} + statusBytes + ChannelDataBytes(runningStatus_);
        return head;
    }
    // Behind the event whose head was read; end lies within the track.
    void MoveTo(std::uint64_t end)
    {
        pos_ = static_cast<std::uint32_t>(end);
        deltaRead_ = false;
    }

private:
    const std::uint8_t* data_;
    std::uint32_t length_;
    std::uint32_t pos_ = 0;
    std::uint32_t tick_ = 0;
    std::uint8_t runningStatus_ = 0;
    bool deltaRead_ = false;
};

// A track's ticks counted past the clock, from the reader's tick seen behind
// every delta: no delta reaches 2^28, so each step is the wrapped difference.
class WideTicks {
public:
    std::uint64_t At(std::uint32_t tick)
    {
        wide_ += static_cast<std::uint32_t>(tick - last_);
        last_ = tick;
        return wide_;
    }

private:
    std::uint64_t wide_ = 0;
    std::uint32_t last_ = 0;
};

// Reads a kept track from the reader's position to its end: onMeta(reader,
// meta) for each meta event, the reader past it; onDelta(reader) behind the
// delta of each other event, and onEvent(reader), which reads that event
// (Parse or Skip). Each returns false to stop the walk there; onDelta stops
// it before the event is read, which then stays next, its delta read (a
// walk that starts there calls onEvent first). True when the walk reached
// the track's end.
template <class OnMeta, class OnDelta, class OnEvent>
inline bool WalkTrack(TrackReader& reader, OnMeta&& onMeta, OnDelta&& onDelta, OnEvent&& onEvent)
{
    for (;;) {
        if (!reader.DeltaRead()) {
            if (reader.AtEnd()) return true;
            reader.ReadDelta();
            if (reader.AtMeta()) {
                const MetaEvent meta = reader.TakeMeta();
                if (!onMeta(static_cast<const TrackReader&>(reader), meta)) return false;
                continue;
            }
            if (!onDelta(static_cast<const TrackReader&>(reader))) return false;
        }
        if (!onEvent(reader)) return false;
    }
}

// The walk with nothing to do between a delta and its event.
template <class OnMeta, class OnEvent>
inline bool WalkTrack(TrackReader& reader, OnMeta&& onMeta, OnEvent&& onEvent)
{
    return WalkTrack(
        reader, onMeta, [](const TrackReader&) { return true; }, onEvent);
}

}  // namespace velmidi::sequence::detail
