// Finding the first track's name in the loaded song's bytes.
#include "gst/song_title.h"

#include "sequence/sequence.h"

namespace velmidi::gst {
namespace {

constexpr std::uint8_t kMetaEvent = 0xFF;
constexpr std::uint8_t kTrackName = 0x03;

// The track data the loader kept ends at an event boundary, so every event
// read here lies wholly inside it.
std::string TrackName(const sequence::TrackCursor& track)
{
    std::uint32_t pos = 0;
    std::uint8_t runningStatus = 0;
    while (pos < track.length) {
        std::uint32_t delta = 0;
        const std::uint32_t deltaBytes = sequence::ReadVarLen(track.data + pos, &delta, track.length - pos);
        if (deltaBytes == 0 || deltaBytes >= track.length - pos) break;
        pos += deltaBytes;
        if (track.data[pos] == kMetaEvent) {
            if (track.length - pos < 3) break;
            const std::uint8_t type = track.data[pos + 1];
            std::uint32_t length = 0;
            const std::uint32_t lengthBytes =
                sequence::ReadVarLen(track.data + pos + 2, &length, track.length - pos - 2);
            if (lengthBytes == 0 || length > track.length - pos - 2 - lengthBytes) break;
            const char* text = reinterpret_cast<const char*>(track.data + pos + 2 + lengthBytes);
            if (type == kTrackName) return std::string(text, length);
            pos += 2 + lengthBytes + length;
            continue;
        }
        sequence::SeqEvent event{};
        const std::uint32_t used = sequence::ParseTrackEvent(track.data + pos, &event, &runningStatus);
        event.Destroy();
        if (used == 0) break;
        pos += used;
    }
    return {};
}

// Names padded with spaces or zeros by their editors show without them.
std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

}  // namespace

std::string SongTitle(const std::uint8_t* bytes, std::uint32_t size)
{
    sequence::SmfSequence sequence;
    if (!sequence.Load(bytes, size) || sequence.trackCount < 1) return {};
    return Trimmed(TrackName(sequence.tracks[0]));
}

}  // namespace velmidi::gst
