// The pre-scan: a track is cut before the first event that cannot be read
// whole, so the merge reads every remaining event without bounds tests.

#include "sequence/track_scan.h"
#include "sequence/event_codec.h"
#include "sequence/tempo_lookup.h"

namespace velmidi::sequence::detail {
namespace {

enum class Step : std::uint8_t { Next, Stop, EndAfter };

struct Scanner {
    SmfSequence& seq;
    const std::uint8_t* data;
    std::uint32_t length;
    std::uint32_t tick = 0;
    std::uint8_t runningStatus = 0;
    TrackScan result{0, 0, false, 0};

    // at: the event's first byte behind its delta; *end: where the event ends
    // (64-bit, so a huge length cannot wrap).
    Step Meta(std::uint32_t at, std::uint64_t* end);
    Step SysEx(std::uint32_t at, std::uint64_t* end);
    Step Channel(std::uint32_t at, std::uint64_t* end);
};

Step Scanner::Meta(std::uint32_t at, std::uint64_t* end)
{
    if (length - at <= 2) return Step::Stop;  // a type byte and a length must follow
    std::uint8_t type = data[at + 1];
    std::uint32_t size = 0;
    std::uint32_t sizeBytes = ReadVarLenInline(data + at + 2, &size, length - (at + 2));
    if (sizeBytes == 0) return Step::Stop;
    std::uint64_t body = std::uint64_t{at} + 2 + sizeBytes;
    *end = body + size;
    // Where the texts end (names, notices, markers), so that what reads them
    // need not walk a long track past its last one.
    if (type >= kMetaText && type <= kMetaLastText && *end <= length)
        result.textEnd = static_cast<std::uint32_t>(*end);
    switch (type) {
        case kMetaSetTempo: {
            if (size != 3 || *end > length) return Step::Stop;
            const std::uint8_t* t = data + body;
            std::uint32_t tempo = (std::uint32_t{t[0]} << 16) | (std::uint32_t{t[1]} << 8) | t[2];
            if (!ReserveTempoPoint(seq)) {
                result.outOfMemory = true;
                return Step::Stop;
            }
            AppendTempoPoint(seq, tempo, tick);
            return Step::Next;
        }
        case kMetaPort:
            return size == 1 ? Step::Next : Step::Stop;
        case kMetaLyric:
        case kMetaCuePoint:
            ++result.events;
            return Step::Next;
        case kMetaEndOfTrack:
            return Step::EndAfter;
        default:
            return Step::Next;
    }
}

Step Scanner::SysEx(std::uint32_t at, std::uint64_t* end)
{
    if (length - at <= 1) return Step::Stop;
    ++result.events;  // counted even when its length is unreadable: an upper bound
    std::uint32_t size = 0;
    std::uint32_t sizeBytes = ReadVarLenInline(data + at + 1, &size, length - (at + 1));
    if (sizeBytes == 0) return Step::Stop;
    *end = std::uint64_t{at} + 1 + sizeBytes + size;
    return Step::Next;
}

Step Scanner::Channel(std::uint32_t at, std::uint64_t* end)
{
    std::uint8_t first = data[at];
    std::uint32_t statusBytes = 0;
    if (first & 0x80) {
        runningStatus = first;
        statusBytes = 1;
    } else if (runningStatus == 0) {
        return Step::Stop;  // a data byte with no status to run on
    }
    ++result.events;
    std::uint32_t dataBytes = (runningStatus & 0xE0) == 0xC0 ? 1 : 2;
    *end = std::uint64_t{at} + statusBytes + dataBytes;
    return Step::Next;
}

}  // namespace

TrackScan PreScanTrack(SmfSequence& seq, const std::uint8_t* data, std::uint32_t length)
{
    Scanner s{seq, data, length};
    std::uint32_t pos = 0;
    while (pos != length) {
        std::uint32_t eventStart = pos;
        std::uint32_t delta = 0;
        std::uint32_t deltaBytes = ReadVarLenInline(data + pos, &delta, length - pos);
        if (deltaBytes == 0 || length - pos <= deltaBytes) {
            s.result.usableLength = eventStart;
            return s.result;
        }
        s.tick += delta;
        std::uint32_t at = pos + deltaBytes;
        std::uint8_t first = data[at];
        std::uint64_t end = 0;
        Step step;
        if (first == kMetaStatus) {
            step = s.Meta(at, &end);
        } else if (first == 0xF0 || first == 0xF7) {
            step = s.SysEx(at, &end);
        } else if (first > 0xF0) {
            step = Step::Stop;  // system common and real-time bytes do not belong in a track
        } else {
            step = s.Channel(at, &end);
        }
        if (step == Step::Stop || end > length || (step == Step::EndAfter && end != length)) {
            s.result.usableLength = eventStart;
            return s.result;
        }
        pos = static_cast<std::uint32_t>(end);
    }
    s.result.usableLength = length;
    return s.result;
}

}  // namespace velmidi::sequence::detail
