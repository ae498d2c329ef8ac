#pragma once
// Inline forms of the event parser: the bytes of one track event into a
// SeqEvent, shared by the public entry points and the track reader, whose
// per-event loop in the merge should not pay a call for every short message.

#include <cstdlib>

#include "sequence/sequence.h"

namespace velmidi::sequence::detail {

inline void FreeOwnedBlock(SeqEvent* event)
{
    if (OwnsSysEx(event->kind)) std::free(event->sysEx);
}

inline EventKind ClassifyShortMessage(std::uint32_t message)
{
    std::uint32_t status = message & 0xFF;
    std::uint32_t data1 = (message >> 8) & 0xFF;
    std::uint32_t data2 = (message >> 16) & 0xFF;
    if (message == 0 || data1 > 0x7F || data2 > 0x7F) return EventKind::None;
    switch (status >> 4) {
        case 0x9:
            return data2 != 0 ? EventKind::NoteOn : EventKind::NoteOff;
        case 0x8:
            return EventKind::NoteOff;
        case 0xC:
            return EventKind::ProgramChange;
        case 0xB:
            switch (data1) {
                case 7:
                    return EventKind::Volume;
                case 11:
                    return EventKind::Expression;
                case 0:
                case 32:
                    return EventKind::BankSelect;
                case 111:
                    return EventKind::LoopStart;
                default:
                    return EventKind::Channel;
            }
        default:
            return EventKind::Channel;
    }
}

// Where an event is parsed to. A fresh slot owns nothing and may hold
// anything: the merge's new array, whose pages are then first touched by a
// store, so each is faulted in once, for writing, and never mapped for a
// read first (a read of a fresh page maps the shared zero page, and the
// write after it costs a second fault and a flush of every thread's TLB).
enum class Slot : bool { InUse, Fresh };

template <Slot slot = Slot::InUse>
inline void FillShortMessage(SeqEvent* event, std::uint32_t message)
{
    if constexpr (slot == Slot::InUse) FreeOwnedBlock(event);
    event->sysEx = nullptr;  // clears the payload's upper half too
    event->message = message;
    event->kind = ClassifyShortMessage(message);
}

inline void FillNone(SeqEvent* event)
{
    FreeOwnedBlock(event);
    event->sysEx = nullptr;
    event->kind = EventKind::None;
}

// SysEx (F0) and escape (F7) events carry a length; every other status but
// meta (FF) is a channel message's.
inline constexpr bool IsSysExStatus(std::uint8_t first)
{
    return first == 0xF0 || first == 0xF7;
}

// A status byte at a channel event's start becomes the running status; a
// data byte there runs on the one before. Returns the status bytes (0 or 1).
inline std::uint32_t TakeRunningStatus(std::uint8_t first, std::uint8_t* runningStatus)
{
    if ((first & 0x80) == 0) return 0;
    *runningStatus = first;
    return 1;
}

// The data bytes behind a channel message's status: one for program change
// and channel pressure (Cx, Dx), two for the rest.
inline constexpr std::uint32_t ChannelDataBytes(std::uint32_t status)
{
    return (status & 0xE0) == 0xC0 ? 1 : 2;
}

inline std::uint32_t ReadVarLenInline(const std::uint8_t* bytes, std::uint32_t* value, std::uint32_t limit)
{
    std::uint32_t v = 0;
    for (std::uint32_t i = 0; i < 4; ++i) {
        if (i >= limit) return 0;
        std::uint8_t b = bytes[i];
        v = (v << 7) | (b & 0x7Fu);
        if ((b & 0x80) == 0) {
            *value = v;
            return i + 1;
        }
    }
    *value = 0;
    return 0;
}

// SysEx (F0) and escape (F7) events: the length behind the status, then the
// data. Returns the bytes before the data and sets *length; a length that
// cannot be read gives 1 and 0.
inline std::uint32_t SysExEventHead(const std::uint8_t* bytes, std::uint32_t* length)
{
    std::uint32_t lengthBytes = ReadVarLenInline(bytes + 1, length, 4);
    if (lengthBytes == 0) *length = 0;
    return 1 + lengthBytes;
}

// A rejected message is still skipped whole.
inline std::uint32_t ParseSysExEvent(const std::uint8_t* bytes, SeqEvent* event)
{
    std::uint32_t length = 0;
    std::uint32_t head = SysExEventHead(bytes, &length);
    if (length == 0) {
        FillNone(event);
        return head;
    }
    const std::uint8_t* data = bytes + head;
    bool endsF7 = data[length - 1] == 0xF7;
    if (bytes[0] == 0xF0 && endsF7) {
        event->SetSysEx(data, length, true);
    } else if (bytes[0] == 0xF7 && endsF7 && data[0] == 0xF0) {
        event->SetSysEx(data, length, false);
    } else {
        FillNone(event);
    }
    return head + length;
}

template <Slot slot = Slot::InUse>
inline std::uint32_t ParseTrackEventInline(const std::uint8_t* bytes, SeqEvent* event,
                                           std::uint8_t* runningStatus)
{
    std::uint8_t first = bytes[0];
    if (IsSysExStatus(first)) {
        if constexpr (slot == Slot::Fresh) event->kind = EventKind::None;  // nothing to free
        return ParseSysExEvent(bytes, event);
    }
    // The status as a value of its own, not read back from *runningStatus:
    // the merge's per-event loop waits on it.
    std::uint32_t status = *runningStatus;
    const std::uint32_t used = TakeRunningStatus(first, runningStatus);
    if (used != 0) status = first;
    const std::uint8_t* data = bytes + used;
    if (ChannelDataBytes(status) == 1) {
        FillShortMessage<slot>(event, status | (std::uint32_t{data[0]} << 8));
        return used + 1;
    }
    FillShortMessage<slot>(event, status | (std::uint32_t{data[0]} << 8) | (std::uint32_t{data[1]} << 16));
    return used + 2;
}

}  // namespace velmidi::sequence::detail
