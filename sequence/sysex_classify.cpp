// The SysEx pattern table: resets, master volumes, displays and GS settings.

#include <cstring>

#include "sequence/sequence.h"

namespace velmidi::sequence {
namespace {

enum class Fit : std::uint8_t {
    AtLeast,  // the message is at least `length` bytes and starts with the pattern
    Exactly,  // the message is exactly `length` bytes and starts with the pattern
};

struct SysExPattern {
    Fit fit;
    std::uint32_t length;
    std::uint8_t bytes[11];
    std::uint32_t patternLength;
    EventKind kind;
};

// First match wins. Resets and mode messages are compared whole (checksum and
// F7 included); volumes, displays and addresses by their prefix alone.
constexpr SysExPattern kPatterns[] = {
    {Fit::AtLeast, 8, {0xF0, 0x41, 0x10, 0x45, 0x12, 0x10, 0x00, 0x00}, 8, EventKind::ScTextDisplay},
    {Fit::AtLeast, 7, {0xF0, 0x43, 0x10, 0x4C, 0x06, 0x00, 0x00}, 7, EventKind::XgTextDisplay},
    {Fit::AtLeast, 7, {0xF0, 0x41, 0x10, 0x45, 0x12, 0x10, 0x01}, 7, EventKind::ScDotDisplay},
    {Fit::AtLeast, 6, {0xF0, 0x43, 0x10, 0x4C, 0x07, 0x00}, 6, EventKind::XgDotDisplay},
    {Fit::Exactly,
     11,
     {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7},
     11,
     EventKind::GsReset},
    {Fit::Exactly,
     11,
     {0xF0, 0x41, 0x10, 0x42, 0x12, 0x00, 0x00, 0x7F, 0x00, 0x01, 0xF7},
     11,
     EventKind::GsSingleMode},
    {Fit::Exactly,
     11,
     {0xF0, 0x41, 0x10, 0x42, 0x12, 0x00, 0x00, 0x7F, 0x01, 0x02, 0xF7},
     11,
     EventKind::GsDoubleMode},
    {Fit::Exactly, 11, {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x04}, 8, EventKind::GsMasterVolume},
    {Fit::Exactly, 6, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, 6, EventKind::GmSystemOn},
    {Fit::Exactly, 6, {0xF0, 0x7E, 0x7F, 0x09, 0x03, 0xF7}, 6, EventKind::Gm2SystemOn},
    {Fit::Exactly, 9, {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}, 9, EventKind::XgSystemOn},
    {Fit::Exactly, 9, {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x04}, 7, EventKind::XgMasterVolume},
    {Fit::Exactly, 8, {0xF0, 0x7F, 0x7F, 0x04, 0x01}, 5, EventKind::MasterVolume},
    {Fit::AtLeast, 7, {0xF0, 0x41, 0x10, 0x42, 0x12, 0x00, 0x01}, 7, EventKind::GsPartSetting},
    {Fit::AtLeast, 8, {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x01, 0x00}, 8, EventKind::GsPatchCommon},
};

bool Matches(const SysExPattern& p, const std::uint8_t* bytes, std::uint32_t length)
{
    bool fits = p.fit == Fit::Exactly ? length == p.length : length >= p.length;
    return fits && std::memcmp(bytes, p.bytes, p.patternLength) == 0;
}

}  // namespace

EventKind ClassifySysEx(const std::uint8_t* bytes, std::uint32_t length)
{
    if (bytes == nullptr) return EventKind::None;
    for (const SysExPattern& p : kPatterns) {
        if (Matches(p, bytes, length)) return p.kind;
    }
    return EventKind::SysEx;
}

}  // namespace velmidi::sequence
