// The loop of a game song under each way of marking it, and the choice
// between them when a song marks it more than once.
#include "sequence/song_loop.h"

#include "sequence/track_meta.h"

namespace velmidi::sequence::detail {
namespace {

constexpr std::int32_t kLoopMinimumMs = 500;  // a loop shorter than this is no loop

// Texts compared without regard to case: editors write "LoopStart" as often.
bool SameTextNoCase(const std::uint8_t* text, std::uint32_t length, const char* word)
{
    std::uint32_t i = 0;
    for (; i < length && word[i] != 0; ++i) {
        std::uint8_t c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<std::uint8_t>(c - 'A' + 'a');
        if (c != static_cast<std::uint8_t>(word[i])) return false;
    }
    return i == length && word[i] == 0;
}

// The controller number of a control change, or -1 for any other event.
int ControllerOf(const SeqEvent& e)
{
    if (!IsChannelKind(e.kind)) return -1;
    const std::uint32_t message = e.message;
    if ((message & 0xF0) != 0xB0) return -1;
    return static_cast<int>(message >> 8 & 0x7F);
}

// The first time of a control change to controller, from time after on
// (exclusive); -1 when there is none.
std::int32_t FirstControlAfter(const SeqEvent* list, std::int32_t count, int controller, std::int32_t after)
{
    for (std::int32_t i = 0; i < count; ++i) {
        if (list[i].timeMs > after && ControllerOf(list[i]) == controller) return list[i].timeMs;
    }
    return -1;
}

std::int32_t FirstIndexAt(const SeqEvent* list, std::int32_t count, std::int32_t timeMs)
{
    std::int32_t i = 0;
    while (i < count && list[i].timeMs < timeMs) ++i;
    return i;
}

// One convention's loop, or none when the start is missing, lies past the
// song, or leaves less than the minimum before its end. An end that is not
// marked after the start is the song's end.
SongLoop Candidate(LoopConvention convention, const SeqEvent* list, std::int32_t count,
                   std::int32_t endTimeMs, std::int32_t startMs, std::int32_t endMs)
{
    SongLoop loop;
    if (startMs < 0 || startMs >= endTimeMs) return loop;
    const bool songEnd = endMs <= startMs || endMs >= endTimeMs;
    if (songEnd) endMs = endTimeMs;
    if (endMs - startMs < kLoopMinimumMs) return loop;
    loop.convention = convention;
    loop.startMs = startMs;
    loop.endMs = endMs;
    loop.startIndex = FirstIndexAt(list, count, startMs);
    // At the song's end every event plays before the jump back; at a marked
    // end the jump comes first.
    loop.endIndex = songEnd ? count : FirstIndexAt(list, count, endMs);
    return loop;
}

void NoteLoopMarker(LoopMarkers& markers, const std::uint8_t* text, std::uint32_t length, std::uint32_t tick)
{
    // Tracks are read out of tick order, so the earliest of each is kept.
    if (SameTextNoCase(text, length, "loopstart")) {
        if (tick < markers.startTick) markers.startTick = tick;
    } else if (SameTextNoCase(text, length, "loopend")) {
        if (tick < markers.endTick) markers.endTick = tick;
    }
}

// The markers of one track, with the tick of each: the text meta events'
// reader, since a marker is one.
void NoteTrackMarkers(LoopMarkers& markers, const TrackCursor& track)
{
    TrackReader reader = MetaReader(track);
    WideTicks ticks;
    // A tick past the clock (it wrapped, or reached its last value) is past
    // the song: nothing later can mark its loop.
    auto inClock = [&ticks](const TrackReader& at) { return ticks.At(at.Tick()) < kNoMarkerTick; };
    WalkTrack(
        reader,
        [&](const TrackReader& at, const MetaEvent& meta) {
            if (!inClock(at)) return false;
            if (meta.type == kMetaMarker) NoteLoopMarker(markers, meta.data, meta.length, at.Tick());
            return true;
        },
        inClock,
        [](TrackReader& event) {
            event.Skip();
            return true;
        });
}

}  // namespace

LoopMarkers FindLoopMarkers(const TrackCursor* tracks, std::int32_t trackCount)
{
    LoopMarkers markers;
    for (std::int32_t i = 0; tracks != nullptr && i < trackCount; ++i) NoteTrackMarkers(markers, tracks[i]);
    return markers;
}

SongLoop FindSongLoop(const SeqEvent* list, std::int32_t count, std::int32_t endTimeMs,
                      std::int32_t markerStartMs, std::int32_t markerEndMs)
{
    const std::int32_t begin110 = FirstControlAfter(list, count, kLoopBeginController, -1);
    const std::int32_t emidiStart = FirstControlAfter(list, count, kEmidiLoopStartController, -1);
    const SongLoop candidates[] = {
        Candidate(LoopConvention::Markers, list, count, endTimeMs, markerStartMs, markerEndMs),
        Candidate(LoopConvention::Cc110Cc111, list, count, endTimeMs, begin110,
                  begin110 < 0 ? -1 : FirstControlAfter(list, count, kLoopStartController, begin110)),
        Candidate(LoopConvention::Emidi, list, count, endTimeMs, emidiStart,
                  emidiStart < 0 ? -1 : FirstControlAfter(list, count, kEmidiLoopEndController, emidiStart)),
        Candidate(LoopConvention::Cc111, list, count, endTimeMs,
                  FirstControlAfter(list, count, kLoopStartController, -1), -1),
    };
    for (const SongLoop& loop : candidates) {
        if (loop.convention != LoopConvention::None) return loop;
    }
    return SongLoop{};
}

}  // namespace velmidi::sequence::detail
