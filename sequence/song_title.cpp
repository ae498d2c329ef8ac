// The song's title as players show it: the track name meta event (FF 03) of
// the first track, which a format 1 file uses for the whole song.

#include <cstring>

#include "sequence/sequence.h"
#include "sequence/track_meta.h"

namespace velmidi::sequence {
namespace {

constexpr std::uint8_t kTrackName = 0x03;

bool TakeTrackName(const detail::MetaEvent& meta, void* context)
{
    if (meta.type != kTrackName) return true;
    *static_cast<detail::MetaEvent*>(context) = meta;
    return false;
}

}  // namespace

std::uint32_t FindSongTitle(const SmfSequence& seq, char* title, std::uint32_t capacity)
{
    if (seq.tracks == nullptr || seq.trackCount < 1 || capacity == 0) return 0;
    detail::MetaEvent name{0, nullptr, 0};
    detail::VisitMetaEvents(seq.tracks[0], TakeTrackName, &name);
    if (name.data == nullptr) return 0;
    // Names padded with spaces or zeros by their editors show without them.
    const detail::MetaEvent shown = detail::TrimmedText(name);
    const std::uint32_t length = shown.length > capacity ? capacity : shown.length;
    if (length > 0) std::memcpy(title, shown.data, length);
    return length;
}

}  // namespace velmidi::sequence
