/*
 * Turns rows of time, port and raw message bytes into sequence events, and turns an event back
 * into bytes for comparison. The row helpers build the input, EventList::Add picks the short or
 * the SysEx setter by the first byte, and MessageBytes reverses that step. The list owns the SysEx
 * blocks its events point to and destroys them at its end, so events read through data() or
 * Pointers() must not be used after the list is gone. Rows stay in the order they are added;
 * nothing sorts them by time.
 */
#pragma once
// Hand-made merged event lists for the split tests: events built by the same
// setters the loader uses, freed when the list goes.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "sequence/sequence.h"

namespace velmidi::testing {

struct EventRow {
    std::int32_t timeMs;
    std::uint8_t port;
    std::vector<std::uint8_t> bytes;  // a short message, or a whole SysEx starting F0
};

inline EventRow Note(std::int32_t timeMs, std::uint8_t port, std::uint8_t key = 60,
                      std::uint8_t velocity = 100, std::uint8_t channel = 0)
{
    // The channel is or-ed into the status byte, so it must be 0 to 15: channel 3 gives 93.
    return {timeMs, port, {static_cast<std::uint8_t>(0x90 | channel), key, velocity}};
}
inline EventRow Short(std::int32_t timeMs, std::uint8_t port, std::vector<std::uint8_t> bytes)
{
    return {timeMs, port, std::move(bytes)};
}
inline EventRow Sys(std::int32_t timeMs, std::uint8_t port, std::vector<std::uint8_t> message)
{
    return {timeMs, port, std::move(message)};
}

inline const std::vector<std::uint8_t> kGmOn = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
inline const std::vector<std::uint8_t> kGsReset = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40,
                                                   0x00, 0x7F, 0x00, 0x41, 0xF7};
inline const std::vector<std::uint8_t> kXgOn = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
inline const std::vector<std::uint8_t> kGsSingle = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x00,
                                                    0x00, 0x7F, 0x00, 0x01, 0xF7};
inline const std::vector<std::uint8_t> kMasterVolume = {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x40, 0xF7};

class EventList {
public:
    EventList() = default;
    EventList(std::initializer_list<EventRow> rows)
    {
        for (const EventRow& row : rows) Add(row);
    }
    ~EventList()
    {
        for (sequence::SeqEvent& event : events_) event.Destroy();
    }
    // A copy would hold the same SysEx pointers, and both destructors would destroy the same
    // blocks.
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;

    void Add(const EventRow& row)
    {
        sequence::SeqEvent event{};
        // A row without bytes also takes the short branch and becomes message 0.
        if (!row.bytes.empty() && row.bytes[0] == 0xF0) {
            event.SetSysEx(row.bytes.data(), static_cast<std::uint32_t>(row.bytes.size()), false);
        } else {
            std::uint32_t packed = 0;
            // The first byte goes lowest: 90 3C 64 packs to 0x643C90. Bytes after the third are
            // ignored.
            for (std::size_t i = 0; i < row.bytes.size() && i < 3; ++i)
                packed |= std::uint32_t{row.bytes[i]} << (8 * i);
            event.SetShortMessage(packed);
        }
        event.timeMs = row.timeMs;
        event.port = row.port;
        events_.push_back(event);  // the 14 bytes carry the block's ownership
    }

    const sequence::SeqEvent* data() const { return events_.data(); }
    sequence::SeqEvent* data() { return events_.data(); }
    std::int32_t size() const { return static_cast<std::int32_t>(events_.size()); }
    // The pointers lead into the vector's storage, so a later Add may leave them dangling. Take
    // them once the list is complete.
    std::vector<sequence::SeqEvent*> Pointers()
    {
        std::vector<sequence::SeqEvent*> pointers;
        for (sequence::SeqEvent& event : events_) pointers.push_back(&event);
        return pointers;
    }

private:
    std::vector<sequence::SeqEvent> events_;
};

// The bytes of an event as the writer would emit them: a short message's
// bytes, or the whole SysEx message.
inline std::vector<std::uint8_t> MessageBytes(const sequence::SeqEvent& event)
{
    if (sequence::OwnsSysEx(event.kind)) return {event.sysEx->data, event.sysEx->data + event.sysEx->length};
    const std::uint8_t status = event.message & 0xFF;
    std::vector<std::uint8_t> bytes = {status, static_cast<std::uint8_t>(event.message >> 8)};
    // Statuses C0 to DF carry one data byte, so C5 gives two bytes here and 95 or E5 gives three.
    if (status < 0xC0 || status > 0xDF) bytes.push_back(static_cast<std::uint8_t>(event.message >> 16));
    return bytes;
}

}  // namespace velmidi::testing
