// The song's title as players show it: the track name meta event (FF 03) of
// the first track, which a format 1 file uses for the whole song.

#include <cstring>

#include "sequence/event_codec.h"
#include "sequence/sequence.h"

namespace velmidi::sequence {
namespace {

constexpr std::uint8_t kTrackName = 0x03;

// The first track name's bytes in the track, or null. The track data the
// loader kept ends at an event boundary, so every event read here lies
// wholly inside it.
const std::uint8_t* FindTrackName(const TrackCursor& track, std::uint32_t* length)
{
    std::uint32_t pos = 0;
    std::uint8_t runningStatus = 0;
    while (pos < track.length) {
        std::uint32_t delta = 0;
        const std::uint32_t deltaBytes = ReadVarLen(track.data + pos, &delta, track.length - pos);
        if (deltaBytes == 0 || deltaBytes >= track.length - pos) break;
        pos += deltaBytes;
        if (track.data[pos] == detail::kMetaStatus) {
            if (track.length - pos < 3) break;
            const std::uint8_t type = track.data[pos + 1];
            std::uint32_t size = 0;
            const std::uint32_t sizeBytes = ReadVarLen(track.data + pos + 2, &size, track.length - pos - 2);
            if (sizeBytes == 0 || size > track.length - pos - 2 - sizeBytes) break;
            if (type == kTrackName) {
                *length = size;
                return track.data + pos + 2 + sizeBytes;
            }
            pos += 2 + sizeBytes + size;
            continue;
        }
        bool noteOn = false;
        pos += detail::SkipTrackEvent(track.data + pos, &runningStatus, &noteOn);
    }
    return nullptr;
}

}  // namespace

std::uint32_t FindSongTitle(const SmfSequence& seq, char* title, std::uint32_t capacity)
{
    if (seq.tracks == nullptr || seq.trackCount < 1 || capacity == 0) return 0;
    std::uint32_t length = 0;
    const std::uint8_t* name = FindTrackName(seq.tracks[0], &length);
    if (name == nullptr) return 0;
    // Names padded with spaces or zeros by their editors show without them.
    while (length > 0 && (name[length - 1] == ' ' || name[length - 1] == 0)) --length;
    while (length > 0 && name[0] == ' ') {
        ++name;
        --length;
    }
    if (length > capacity) length = capacity;
    std::memcpy(title, name, length);
    return length;
}

}  // namespace velmidi::sequence
