// Walking a track's meta events.
#include "sequence/track_meta.h"

#include "sequence/event_codec.h"

namespace velmidi::sequence::detail {

// The track data the loader kept ends at an event boundary, so every event
// read here lies wholly inside it.
void VisitMetaEvents(const TrackCursor& track, MetaVisitor visit, void* context, MetaReach reach)
{
    std::uint32_t pos = 0;
    std::uint64_t tick = 0;
    std::uint8_t runningStatus = 0;
    // Nothing past the last text the loader saw: a long track is not walked to its end for a title.
    const std::uint32_t textEnd = track.textEnd < track.length ? track.textEnd : track.length;
    const std::uint32_t end = reach == MetaReach::WholeTrack ? track.length : textEnd;
    while (pos < end) {
        std::uint32_t delta = 0;
        const std::uint32_t deltaBytes = ReadVarLen(track.data + pos, &delta, track.length - pos);
        if (deltaBytes == 0 || deltaBytes >= track.length - pos) return;
        pos += deltaBytes;
        tick += delta;
        if (track.data[pos] == kMetaStatus) {
            if (track.length - pos < 3) return;
            const std::uint8_t type = track.data[pos + 1];
            std::uint32_t size = 0;
            const std::uint32_t sizeBytes = ReadVarLen(track.data + pos + 2, &size, track.length - pos - 2);
            if (sizeBytes == 0 || size > track.length - pos - 2 - sizeBytes) return;
            if (!visit(MetaEvent{type, track.data + pos + 2 + sizeBytes, size, tick}, context)) return;
            pos += 2 + sizeBytes + size;
            continue;
        }
        bool noteOn = false;
        pos += SkipTrackEvent(track.data + pos, &runningStatus, &noteOn);
    }
}

MetaEvent TrimmedText(const MetaEvent& meta)
{
    MetaEvent text = meta;
    while (text.length > 0 && (text.data[text.length - 1] == ' ' || text.data[text.length - 1] == 0))
        --text.length;
    while (text.length > 0 && text.data[0] == ' ') {
        ++text.data;
        --text.length;
    }
    return text;
}

}  // namespace velmidi::sequence::detail
