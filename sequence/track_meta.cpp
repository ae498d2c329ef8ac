// Walking a track's meta events.
#include "sequence/track_meta.h"

namespace velmidi::sequence::detail {

void VisitMetaEvents(const TrackCursor& track, MetaVisitor visit, void* context, MetaReach reach)
{
    // A long track is not walked to its end for a title.
    TrackReader reader = MetaReader(track, reach);
    WideTicks ticks;
    WalkTrack(
        reader,
        [&](const TrackReader& at, const MetaEvent& meta) {
            MetaEvent stamped = meta;
            stamped.tick = ticks.At(at.Tick());
            return visit(stamped, context);
        },
        [&](const TrackReader& at) {
            ticks.At(at.Tick());
            return true;
        },
        [](TrackReader& event) {
            event.Skip();
            return true;
        });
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
