// The song's words, syllable by syllable with their times: its lyric events,
// or a karaoke file's "Words" track, whose marks tell where lines and
// paragraphs start ("/" a line, a backslash a paragraph, "@" a header).
#include <algorithm>

#include "sequence/song_details.h"
#include "sequence/track_meta.h"

namespace velmidi::sequence::detail {
namespace {

constexpr std::uint8_t kTextEvent = 0x01;
constexpr std::uint8_t kLyricEvent = 0x05;
constexpr std::uint64_t kLastTick = 0xFFFFFFFFu;

struct LyricWalk {
    HeapList<Syllable>& list;
    std::int32_t track;
    std::uint8_t type;   // the meta events that hold the words
    bool karaoke;        // "@" starts a header line only in a karaoke file
    LyricBreak pending;  // a break a syllable of marks alone left for the next
};

bool IsLineEnd(std::uint8_t c)
{
    return c == '\r' || c == '\n';
}

LyricBreak Stronger(LyricBreak a, LyricBreak b)
{
    return static_cast<std::uint8_t>(a) > static_cast<std::uint8_t>(b) ? a : b;
}

bool TakeSyllable(const MetaEvent& meta, void* context)
{
    auto& walk = *static_cast<LyricWalk*>(context);
    if (meta.type != walk.type) return true;
    if (meta.tick > kLastTick) return false;  // past the clock: no later word has a time
    const std::uint8_t* text = meta.data;
    std::uint32_t length = meta.length;
    LyricBreak mark = walk.pending;
    walk.pending = LyricBreak::None;
    if (length > 0 && text[0] == '\\') {
        mark = LyricBreak::Paragraph;
    } else if (length > 0 && text[0] == '/') {
        mark = Stronger(mark, LyricBreak::Line);
    } else if (length > 0 && text[0] == '@' && walk.karaoke) {
        mark = LyricBreak::Header;
    }
    if (length > 0 && (text[0] == '\\' || text[0] == '/' || mark == LyricBreak::Header)) {
        ++text;
        --length;
    }
    // Lyric events often end a line with a line break of their own, before
    // or after the syllable.
    for (; length > 0 && IsLineEnd(text[0]); ++text, --length)
        if (mark != LyricBreak::Header) mark = Stronger(mark, LyricBreak::Line);
    bool endsLine = false;
    for (; length > 0 && (IsLineEnd(text[length - 1]) || text[length - 1] == 0); --length)
        endsLine = endsLine || IsLineEnd(text[length - 1]);
    if (length == 0) {
        // Marks alone: they belong to the syllable that follows.
        if (mark != LyricBreak::Header) walk.pending = endsLine ? Stronger(mark, LyricBreak::Line) : mark;
        return true;
    }
    if (endsLine && mark != LyricBreak::Header) walk.pending = LyricBreak::Line;
    walk.list.Add(Syllable{static_cast<std::uint32_t>(meta.tick), 0, walk.track, mark, text, length});
    return !walk.list.failed;
}

bool SameWordNoCase(const TrackName& name, const char* word)
{
    std::uint32_t i = 0;
    for (; i < name.length && word[i] != 0; ++i) {
        std::uint8_t c = name.text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<std::uint8_t>(c - 'A' + 'a');
        if (c != static_cast<std::uint8_t>(word[i])) return false;
    }
    return i == name.length && word[i] == 0;
}

void WalkTrack(const SmfSequence& seq, std::int32_t track, std::uint8_t type, bool karaoke,
               HeapList<Syllable>& out)
{
    LyricWalk walk{out, track, type, karaoke, LyricBreak::None};
    VisitMetaEvents(seq.tracks[track], TakeSyllable, &walk);
}

}  // namespace

bool GatherSongLyrics(const SmfSequence& seq, const TrackName* names, std::int32_t nameCount,
                      HeapList<Syllable>& out, LyricSource& source)
{
    source = LyricSource::None;
    for (std::int32_t t = 0; t < seq.trackCount; ++t) WalkTrack(seq, t, kLyricEvent, false, out);
    if (out.count > 0) {
        source = LyricSource::LyricEvents;
    } else {
        // A karaoke file's words are text events of the track it names so;
        // no other track's texts are words.
        for (std::int32_t n = 0; n < nameCount && out.count == 0; ++n) {
            if (!SameWordNoCase(names[n], "words")) continue;
            WalkTrack(seq, names[n].track, kTextEvent, true, out);
            if (out.count > 0) source = LyricSource::KaraokeWords;
        }
    }
    if (out.failed) {
        out.Free();
        source = LyricSource::None;
        return false;
    }
    // Tracks are walked one after the other: the words of several go in tick order.
    std::stable_sort(out.items, out.items + out.count,
                     [](const Syllable& a, const Syllable& b) { return a.tick < b.tick; });
    // A word past what a song time can hold is never sung.
    TickClock clock;
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < out.count; ++i) {
        out.items[i].timeMs = SongTimeAt(seq, clock, out.items[i].tick);
        if (out.items[i].timeMs >= 0) out.items[kept++] = out.items[i];
    }
    out.count = kept;
    if (kept == 0) source = LyricSource::None;
    return true;
}

}  // namespace velmidi::sequence::detail
