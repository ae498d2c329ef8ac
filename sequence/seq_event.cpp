// SeqEvent filling and release, the VLQ reader and the track event parser.

#include <cstring>

#include "common/heap.h"
#include "sequence/event_parse.h"
#include "sequence/sequence.h"

namespace velmidi::sequence {
namespace {

constexpr std::uint32_t kRolandId = 0x41;
constexpr std::uint32_t kYamahaId = 0x43;
// The classifier's Roland and Yamaha patterns all carry this device id.
constexpr std::uint8_t kPatternDeviceId = 0x10;

}  // namespace

void SeqEvent::SetShortMessage(std::uint32_t packed)
{
    detail::FillShortMessage(this, packed);
}

void SeqEvent::SetSysEx(const std::uint8_t* bytes, std::uint32_t length, bool prependF0)
{
    detail::FreeOwnedBlock(this);
    sysEx = nullptr;
    std::size_t n = std::size_t{length} + (prependF0 ? 1 : 0);
    // A block length must fit the header's 32-bit field.
    auto* block =
        n <= UINT32_MAX ? static_cast<SysExBlock*>(common::HeapAllocate(sizeof(SysExBlock) + n)) : nullptr;
    if (block == nullptr) {
        kind = EventKind::None;  // never an owner of a missing block
        return;
    }
    std::memset(block, 0, sizeof(SysExBlock));
    std::uint8_t* message = reinterpret_cast<std::uint8_t*>(block) + sizeof(SysExBlock);
    block->data = message;
    block->length = static_cast<std::uint32_t>(n);
    std::uint8_t* copyTo = message;
    if (prependF0) *copyTo++ = 0xF0;
    if (length != 0) std::memcpy(copyTo, bytes, length);

    // Roland and Yamaha messages match whatever device they address; the
    // stored bytes keep their own device id.
    EventKind found;
    if (length >= 4 && (message[1] == kRolandId || message[1] == kYamahaId)) {
        std::uint8_t deviceId = message[2];
        message[2] = kPatternDeviceId;
        found = ClassifySysEx(message, static_cast<std::uint32_t>(n));
        message[2] = deviceId;
    } else {
        found = ClassifySysEx(message, static_cast<std::uint32_t>(n));
    }
    sysEx = block;
    kind = found;
}

void SeqEvent::SetNone()
{
    detail::FillNone(this);
}

void SeqEvent::Destroy()
{
    detail::FreeOwnedBlock(this);
    std::memset(static_cast<void*>(this), 0, sizeof(SeqEvent));
}

std::uint32_t ReadVarLen(const std::uint8_t* bytes, std::uint32_t* value, std::uint32_t limit)
{
    return detail::ReadVarLenInline(bytes, value, limit);
}

std::uint32_t ParseTrackEvent(const std::uint8_t* bytes, SeqEvent* event, std::uint8_t* runningStatus)
{
    return detail::ParseTrackEventInline(bytes, event, runningStatus);
}

}  // namespace velmidi::sequence
