// One port's events as a format-0 Standard MIDI File: division 960 and a
// fixed tempo of 50000 us per quarter note make one millisecond 19.2 ticks,
// so times convert by one factor and no tempo map is needed.
#include <cstdlib>

#include "split/split.h"

namespace velmidi::split {

using sequence::KindCode;
using sequence::SeqEvent;

namespace {

constexpr std::uint8_t kHeader[29] = {
    'M',  'T',  'h',  'd',  0,    0,    0,    6, 0, 0, 0, 1, 0x03, 0xC0,  // format 0, one track, 960 ticks
    'M',  'T',  'r',  'k',  0,    0,    0,    0,                          // track length, filled in last
    0x00, 0xFF, 0x51, 0x03, 0x00, 0xC3, 0x50,                             // tempo 50000 us per quarter
};
constexpr std::uint32_t kTrackStart = 22;
constexpr std::uint8_t kTail[6] = {0x81, 0xE1, 0x00, 0xFF, 0x2F, 0x00};  // 1500 ms, end of track

// Ticks for an event time. The carry gathers the fractions of the absolute
// tick values; each time it reaches a whole tick the event moves one later.
struct TickClock {
    std::uint64_t writtenTick = 0;  // absolute, in 64 bits: a gap may pass 2^31 ticks (31 hours)
    double carry = 0.0;

    std::uint32_t DeltaFor(std::int32_t timeMs)
    {
        const double x = static_cast<double>(static_cast<std::uint32_t>(timeMs)) * 19.2;
        // x stays below 2^37, so it truncates exactly in 64 bits and the carry
        // takes only its fraction. Truncated straight to 32 bits, a time past
        // 2^32 ticks (62 hours) would be undefined and would leave whole
        // multiples of 2^32 in the carry, billions of single-tick steps.
        const auto whole = static_cast<std::uint64_t>(x);
        carry += x - static_cast<double>(whole);
        std::uint64_t ticks = whole;
        while (carry >= 1.0) {
            carry -= 1.0;
            ticks += 1;
        }
        // Events never go back in time in the file. The file's own tick
        // counter is 32 bits, so a gap keeps its low 32 bits.
        if (ticks <= writtenTick) return 0;
        const auto delta = static_cast<std::uint32_t>(ticks - writtenTick);
        writtenTick = ticks;
        return delta;
    }
};

// A quantity holds 28 bits of ticks, just under four hours. A longer gap, as
// on a port that sits silent while the song's other ports play on, is bridged
// by empty text events, so that the next event still lands at its own time.
constexpr std::uint32_t kMostDelta = 0x0FFFFFFF;
constexpr std::uint8_t kEmptyText[3] = {0xFF, 0x01, 0x00};

void AppendDelta(SmfByteBuffer& buffer, std::uint32_t delta)
{
    for (; delta > kMostDelta; delta -= kMostDelta) {
        AppendVarLen(buffer, kMostDelta);
        SmfBufferAppend(buffer, kEmptyText, sizeof kEmptyText);
    }
    AppendVarLen(buffer, delta);
}

void AppendEventBytes(SmfByteBuffer& buffer, const SeqEvent& event)
{
    if (KindCode(event.kind) < 32) {
        const std::uint32_t message = event.message;
        const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(message),
                                       static_cast<std::uint8_t>(message >> 8),
                                       static_cast<std::uint8_t>(message >> 16)};
        // Every message carries its status byte: running status is never used.
        const bool oneDataByte = bytes[0] >= 0xC0 && bytes[0] <= 0xDF;
        SmfBufferAppend(buffer, bytes, oneDataByte ? 2 : 3);
        return;
    }
    const sequence::SysExBlock* block = event.sysEx;
    SmfBufferAppend(buffer, block->data, 1);
    AppendVarLen(buffer, block->length - 1);
    SmfBufferAppend(buffer, block->data + 1, block->length - 1);
}

}  // namespace

bool BuildPortSmf(SeqEvent* const* events, std::int32_t count, bool writePortChanges, SmfByteBuffer& buffer)
{
    if (!SmfBufferInit(buffer)) return false;
    SmfBufferAppend(buffer, kHeader, sizeof kHeader);
    TickClock clock;
    int currentPort = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const SeqEvent& event = *events[i];
        if (KindCode(event.kind) < 16) continue;
        // A SysEx kind without its block would be a broken list; skip it whole.
        if (sequence::OwnsSysEx(event.kind) && (event.sysEx == nullptr || event.sysEx->length < 2)) continue;
        const int port = PortIndex(event.port);
        if (writePortChanges && port != currentPort) {
            // Stands at the previous event's time, before this event's delta.
            const std::uint8_t prefix[5] = {0x00, 0xFF, 0x21, 0x01, static_cast<std::uint8_t>(port)};
            SmfBufferAppend(buffer, prefix, sizeof prefix);
            currentPort = port;
        }
        AppendDelta(buffer, clock.DeltaFor(event.timeMs));
        AppendEventBytes(buffer, event);
    }
    SmfBufferAppend(buffer, kTail, sizeof kTail);
    if (buffer.failed) return false;
    const std::uint64_t trackLength = buffer.length - kTrackStart;
    for (int i = 0; i < 4; ++i) buffer.data[18 + i] = static_cast<std::uint8_t>(trackLength >> (24 - 8 * i));
    return true;
}

platform::NewFileResult WritePortSmf(const char16_t* path, SeqEvent* const* events, bool writePortChanges,
                                     std::int32_t count, platform::Handle* lock, std::uint32_t* errorCode)
{
    if (errorCode != nullptr) *errorCode = 0;
    SmfByteBuffer buffer;
    // Nothing is created when the bytes cannot be built: path may well be
    // someone else's name.
    platform::NewFileResult result = platform::NewFileResult::Failed;
    if (BuildPortSmf(events, count, writePortChanges, buffer)) {
        const auto bytes = static_cast<std::size_t>(buffer.length);
        result = lock != nullptr ? platform::WriteNewLockedFile(path, buffer.data, bytes, lock)
                                 : platform::WriteNewFile(path, buffer.data, bytes);
        // Failed leaves at most a part of our own file: a renderer must not
        // play half a song, so it goes. Exists leaves the other file alone.
        if (result == platform::NewFileResult::Failed) {
            // Read before the removal, whose own failure would hide it.
            if (errorCode != nullptr) *errorCode = platform::LastErrorCode();
            platform::DeleteFile(path);
        }
    }
    SmfBufferFree(buffer);
    return result;
}

}  // namespace velmidi::split
