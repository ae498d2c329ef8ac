// The pre-scan: a track is cut before the first event that cannot be read
// whole, so the merge reads every remaining event without bounds tests.

#include "sequence/track_scan.h"

#include "sequence/tempo_lookup.h"
#include "sequence/track_reader.h"

namespace velmidi::sequence::detail {
namespace {

enum class Step : std::uint8_t { Next, Stop, EndAfter };

struct Scanner {
    SmfSequence& seq;
    const std::uint8_t* data;
    std::uint32_t length;
    TrackScan result{0, 0, false, 0};

    // What the event whose head was read at tick means for the track; its
    // end is tested against the track's by the caller.
    Step Take(const EventHead& head, std::uint32_t tick);
    Step Meta(const EventHead& head, std::uint32_t tick);
};

Step Scanner::Take(const EventHead& head, std::uint32_t tick)
{
    switch (head.kind) {
        case HeadKind::Meta:
            return Meta(head, tick);
        case HeadKind::SysEx:
        case HeadKind::Channel:
            ++result.events;  // counted even when it runs past the track: an upper bound
            return Step::Next;
        default:
            return Step::Stop;
    }
}

Step Scanner::Meta(const EventHead& head, std::uint32_t tick)
{
    // Where the texts end (names, notices, markers), so that what reads them
    // need not walk a long track past its last one.
    if (head.metaType >= kMetaText && head.metaType <= kMetaLastText && head.end <= length)
        result.textEnd = static_cast<std::uint32_t>(head.end);
    switch (head.metaType) {
        case kMetaSetTempo: {
            if (head.size != 3 || head.end > length) return Step::Stop;
            const std::uint8_t* t = data + head.body;
            std::uint32_t tempo = (std::uint32_t{t[0]} << 16) | (std::uint32_t{t[1]} << 8) | t[2];
            if (!ReserveTempoPoint(seq)) {
                result.outOfMemory = true;
                return Step::Stop;
            }
            AppendTempoPoint(seq, tempo, tick);
            return Step::Next;
        }
        case kMetaPort:
            return head.size == 1 ? Step::Next : Step::Stop;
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

}  // namespace

TrackScan PreScanTrack(SmfSequence& seq, const std::uint8_t* data, std::uint32_t length)
{
    Scanner s{seq, data, length};
    TrackReader reader(data, length);
    while (!reader.AtEnd()) {
        const std::uint32_t eventStart = reader.Pos();
        if (!reader.ReadDeltaChecked()) {
            s.result.usableLength = eventStart;
            return s.result;
        }
        const EventHead head = reader.ReadHead();
        const Step step = s.Take(head, reader.Tick());
        if (step == Step::Stop || head.end > length || (step == Step::EndAfter && head.end != length)) {
            s.result.usableLength = eventStart;
            return s.result;
        }
        reader.MoveTo(head.end);
    }
    s.result.usableLength = length;
    return s.result;
}

}  // namespace velmidi::sequence::detail
