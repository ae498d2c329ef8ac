// The song's other words for a tag: its copyright notice (FF 02) and the
// text events (FF 01) of its first track, where a format 1 file keeps what
// belongs to the whole song; the other tracks' texts are theirs (a karaoke
// file's words, an instrument's notes).

#include <cstring>

#include "sequence/sequence.h"
#include "sequence/track_meta.h"

namespace velmidi::sequence {
namespace {

constexpr std::uint8_t kText = 0x01;
constexpr std::uint8_t kCopyright = 0x02;

bool TakeCopyright(const detail::MetaEvent& meta, void* context)
{
    if (meta.type != kCopyright || detail::TrimmedText(meta).length == 0) return true;
    *static_cast<detail::MetaEvent*>(context) = detail::TrimmedText(meta);
    return false;
}

struct TextLines {
    char* out;
    std::uint32_t capacity;
    std::uint32_t used;
};

// Whole lines while they fit; a first line longer than the room is cut, so
// that a song with one long note still shows its start.
bool AddTextLine(const detail::MetaEvent& meta, void* context)
{
    auto& lines = *static_cast<TextLines*>(context);
    if (meta.type != kText) return true;
    const detail::MetaEvent line = detail::TrimmedText(meta);
    if (line.length == 0) return true;
    const std::uint32_t separator = lines.used == 0 ? 0 : 1;
    const std::uint32_t room = lines.capacity - lines.used;
    if (separator + line.length > room && lines.used != 0) return false;
    if (separator != 0) lines.out[lines.used++] = '\n';
    const std::uint32_t length = line.length > room ? room : line.length;
    std::memcpy(lines.out + lines.used, line.data, length);
    lines.used += length;
    return lines.used < lines.capacity;
}

}  // namespace

std::uint32_t FindSongCopyright(const SmfSequence& seq, char* copyright, std::uint32_t capacity)
{
    if (seq.tracks == nullptr || capacity == 0) return 0;
    detail::MetaEvent notice{0, nullptr, 0};
    for (std::int32_t t = 0; t < seq.trackCount && notice.data == nullptr; ++t)
        detail::VisitMetaEvents(seq.tracks[t], TakeCopyright, &notice);
    if (notice.data == nullptr) return 0;
    const std::uint32_t length = notice.length > capacity ? capacity : notice.length;
    std::memcpy(copyright, notice.data, length);
    return length;
}

std::uint32_t FindSongText(const SmfSequence& seq, char* text, std::uint32_t capacity)
{
    if (seq.tracks == nullptr || seq.trackCount < 1 || capacity == 0) return 0;
    TextLines lines{text, capacity, 0};
    detail::VisitMetaEvents(seq.tracks[0], AddTextLine, &lines);
    return lines.used;
}

}  // namespace velmidi::sequence
