// The per-port event lists of the split path: a port reset in front of every
// port when the song has none before its first note, each port's own events,
// and copies of reset and master-volume messages for every other used port.
#include <cstdlib>

#include "common/heap.h"
#include "split/split.h"

namespace velmidi::split {

using sequence::EventKind;
using sequence::SeqEvent;

namespace {

struct ResetMessage {
    const std::uint8_t* bytes;
    std::uint32_t length;
};

constexpr std::uint8_t kGsPortReset[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x00, 0x00, 0x7F, 0x00, 0x01, 0xF7};
constexpr std::uint8_t kXgPortReset[] = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
constexpr std::uint8_t kGmPortReset[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};

ResetMessage PortResetFor(SysExMaker maker)
{
    switch (maker) {
        case SysExMaker::Roland:
            return {kGsPortReset, sizeof kGsPortReset};
        case SysExMaker::Yamaha:
            return {kXgPortReset, sizeof kXgPortReset};
        default:
            return {kGmPortReset, sizeof kGmPortReset};
    }
}

bool IsCopiedKind(EventKind kind)
{
    return sequence::IsResetKind(kind) || sequence::IsMasterVolumeKind(kind);
}

bool IsCopyable(const SeqEvent& event)
{
    return IsCopiedKind(event.kind) && event.sysEx != nullptr && event.sysEx->length != 0;
}

int UsedPorts(const PortCensus& census)
{
    int used = 0;
    for (const PortSlot& slot : census.slots) used += slot.used ? 1 : 0;
    return used;
}

// A new event owning its own copy of bytes; null when memory ran out.
SeqEvent* MakeEvent(CreatedEvents& created, std::int32_t timeMs, int port, const std::uint8_t* bytes,
                    std::uint32_t length)
{
    if (created.count == created.capacity) return nullptr;
    SeqEvent* event = &created.records[created.count];
    event->SetSysEx(bytes, length, false);
    if (!sequence::OwnsSysEx(event->kind)) return nullptr;
    event->timeMs = timeMs;
    event->port = static_cast<std::uint8_t>(port);
    created.count += 1;
    return event;
}

void Push(PortSlot& slot, SeqEvent* event)
{
    slot.events[slot.filled++] = event;
}

// Sizes every list in advance: the port resets and one copy of each copied
// message for every other used port. Returns the created events needed.
std::int32_t PlanLists(const SeqEvent* events, std::int32_t eventCount, PortMode mode, PortCensus& census)
{
    const int usedPorts = UsedPorts(census);
    std::int32_t created = 0;
    for (PortSlot& slot : census.slots) slot.listCount = slot.eventCount;
    if (!census.resetBeforeFirstNote) {
        for (int h = 0; h < kPortCount; ++h) {
            if (census.slots[h].eventCount == 0) continue;
            const int resets = mode == PortMode::OneRenderer ? usedPorts : 1;
            census.slots[h].listCount += resets;
            created += resets;
        }
    }
    for (std::int32_t i = 0; i < eventCount; ++i) {
        if (!IsCopyable(events[i])) continue;
        const int p = PortIndex(events[i].port);
        for (int k = 0; k < kPortCount; ++k) {
            if (k == p || !census.slots[k].used) continue;
            census.slots[mode == PortMode::OneRenderer ? 0 : k].listCount += 1;
            created += 1;
        }
    }
    return created;
}

bool AllocateLists(PortCensus& census, CreatedEvents& created, std::int32_t createdCount)
{
    if (createdCount != 0) {
        created.records = static_cast<SeqEvent*>(
            common::HeapAllocateZeroed(static_cast<std::size_t>(createdCount), sizeof(SeqEvent)));
        if (created.records == nullptr) return false;
        created.capacity = createdCount;
    }
    for (PortSlot& slot : census.slots) {
        slot.filled = 0;
        if (slot.listCount == 0) continue;
        slot.events = static_cast<SeqEvent**>(
            common::HeapAllocate(static_cast<std::size_t>(slot.listCount) * sizeof(SeqEvent*)));
        if (slot.events == nullptr) return false;
    }
    return true;
}

bool AddPortResets(PortCensus& census, PortMode mode, CreatedEvents& created)
{
    // A song that resets before its first note needs no reset of ours.
    if (census.resetBeforeFirstNote) return true;
    const ResetMessage reset = PortResetFor(census.sysExMaker);
    for (int h = 0; h < kPortCount; ++h) {
        PortSlot& slot = census.slots[h];
        if (slot.events == nullptr) continue;
        for (int k = 0; k < kPortCount; ++k) {
            // Mode 1: one reset per used port, in port order, all in slot 0.
            if (mode == PortMode::OneRenderer ? !census.slots[k].used : k != h) continue;
            SeqEvent* event = MakeEvent(created, 0, k, reset.bytes, reset.length);
            if (event == nullptr) return false;
            Push(slot, event);
        }
    }
    return true;
}

bool Distribute(const SeqEvent* events, std::int32_t eventCount, PortMode mode, PortCensus& census,
                CreatedEvents& created)
{
    for (std::int32_t i = 0; i < eventCount; ++i) {
        const SeqEvent& event = events[i];
        const int p = PortIndex(event.port);
        // The lists point at the merged events; only the sequence frees them.
        Push(census.slots[mode == PortMode::OneRenderer ? 0 : p], const_cast<SeqEvent*>(&event));
        if (!IsCopyable(event)) continue;
        for (int k = 0; k < kPortCount; ++k) {
            if (k == p || !census.slots[k].used) continue;
            SeqEvent* copy = MakeEvent(created, event.timeMs, k, event.sysEx->data, event.sysEx->length);
            if (copy == nullptr) return false;
            Push(census.slots[mode == PortMode::OneRenderer ? 0 : k], copy);
        }
    }
    return true;
}

}  // namespace

bool BuildPortLists(const SeqEvent* events, std::int32_t eventCount, PortMode mode, PortCensus& census,
                    CreatedEvents& created)
{
    created = CreatedEvents{};
    const std::int32_t createdCount = PlanLists(events, eventCount, mode, census);
    if (AllocateLists(census, created, createdCount) && AddPortResets(census, mode, created) &&
        Distribute(events, eventCount, mode, census, created)) {
        return true;
    }
    FreePortLists(census);
    FreeCreatedEvents(created);
    return false;
}

void FreePortLists(PortCensus& census)
{
    for (PortSlot& slot : census.slots) {
        std::free(slot.events);
        slot.events = nullptr;
    }
}

void FreeCreatedEvents(CreatedEvents& created)
{
    for (std::int32_t i = 0; i < created.capacity; ++i) created.records[i].Destroy();
    std::free(created.records);
    created = CreatedEvents{};
}

void ApplySilenceOffsets(PortCensus& census, std::int32_t skipSilence)
{
    if (skipSilence == 0) return;
    // Ports without a sounding note keep -1 and so get no leading silence.
    for (PortSlot& slot : census.slots) {
        if (slot.firstNoteMs != kNoNote) slot.firstNoteMs -= census.firstNoteMs;
    }
}

}  // namespace velmidi::split
