// A song's details for a host to show: its tempo map, time signatures, track
// names, the programs its channels change to, its note count and its words.
#include <algorithm>
#include <cstring>

#include "sequence/song_details.h"
#include "sequence/tempo_lookup.h"
#include "sequence/track_meta.h"

namespace velmidi::sequence {
namespace {

constexpr std::uint8_t kTrackNameEvent = 0x03;
constexpr std::uint8_t kTimeSignatureEvent = 0x58;
constexpr std::uint64_t kLastTick = 0xFFFFFFFFu;
constexpr std::uint32_t kChannelsPerPort = 16;
constexpr std::uint32_t kPortNumbers = 256;
constexpr std::uint32_t kNoProgram = 0xFFFFFFFFu;

void GatherTempoChanges(const SmfSequence& seq, detail::HeapList<TempoChange>& out)
{
    detail::TickClock clock;
    for (std::int32_t k = 0; k < seq.tempoCount; ++k) {
        const TempoPoint& point = seq.tempoPoints[k];
        if (point.tick == detail::kSentinelTick) break;  // the map's end, no change of the song's
        // Times rise with ticks: from the first past what a song time can hold, none is the song's.
        const std::int32_t timeMs = detail::SongTimeAt(seq, clock, point.tick);
        if (timeMs < 0) break;
        out.Add(TempoChange{point.tick, timeMs, point.tempo});
    }
}

struct NameWalk {
    detail::HeapList<TrackName>& list;
    std::int32_t track;
};

bool TakeTrackName(const detail::MetaEvent& meta, void* context)
{
    if (meta.type != kTrackNameEvent) return true;
    auto& walk = *static_cast<NameWalk*>(context);
    const detail::MetaEvent name = detail::TrimmedText(meta);
    if (name.length > 0) walk.list.Add(TrackName{walk.track, name.data, name.length});
    return false;  // a track's first name is its name, as the title is the first track's
}

void GatherTrackNames(const SmfSequence& seq, detail::HeapList<TrackName>& out)
{
    for (std::int32_t t = 0; t < seq.trackCount; ++t) {
        NameWalk walk{out, t};
        detail::VisitMetaEvents(seq.tracks[t], TakeTrackName, &walk);
    }
}

struct SignatureWalk {
    detail::HeapList<TimeSignature>& list;
    std::int32_t track;
};

bool TakeTimeSignature(const detail::MetaEvent& meta, void* context)
{
    if (meta.type != kTimeSignatureEvent) return true;
    if (meta.tick > kLastTick) return false;  // past the clock: nothing later has a time
    if (meta.length < 4) return true;         // not one a player could read
    auto& walk = *static_cast<SignatureWalk*>(context);
    walk.list.Add(TimeSignature{static_cast<std::uint32_t>(meta.tick), 0, walk.track, meta.data[0],
                                meta.data[1], meta.data[2], meta.data[3]});
    return !walk.list.failed;
}

// Time signatures stand anywhere in a track, past its last text too.
void GatherTimeSignatures(const SmfSequence& seq, detail::HeapList<TimeSignature>& out)
{
    for (std::int32_t t = 0; t < seq.trackCount; ++t) {
        SignatureWalk walk{out, t};
        detail::VisitMetaEvents(seq.tracks[t], TakeTimeSignature, &walk, detail::MetaReach::WholeTrack);
    }
    if (out.failed) return;
    std::stable_sort(out.items, out.items + out.count,
                     [](const TimeSignature& a, const TimeSignature& b) { return a.tick < b.tick; });
    detail::TickClock clock;
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < out.count; ++i) {
        out.items[i].timeMs = detail::SongTimeAt(seq, clock, out.items[i].tick);
        if (out.items[i].timeMs >= 0) out.items[kept++] = out.items[i];  // else past any song time
    }
    out.count = kept;
}

// What each port's channel has in force: bank select values and the
// program last recorded (with the banks it was recorded under).
struct ChannelState {
    std::uint8_t bankMsb = 0;
    std::uint8_t bankLsb = 0;
    std::uint32_t recorded = kNoProgram;  // program | msb << 8 | lsb << 16
};

// The merged list: what plays, so a cut song shows no program it never reaches.
bool GatherPrograms(const SmfSequence& seq, detail::HeapList<ProgramUse>& out, std::uint32_t& noteCount)
{
    auto* channels =
        static_cast<ChannelState*>(std::malloc(kPortNumbers * kChannelsPerPort * sizeof(ChannelState)));
    if (channels == nullptr) return false;
    std::fill(channels, channels + kPortNumbers * kChannelsPerPort, ChannelState{});
    noteCount = 0;
    for (std::int32_t i = 0; i < seq.eventCount; ++i) {
        const SeqEvent& e = seq.events[i];
        if (e.kind == EventKind::NoteOn) {
            ++noteCount;
            continue;
        }
        if (e.kind != EventKind::BankSelect && e.kind != EventKind::ProgramChange) continue;
        const std::uint8_t channel = e.message & 0x0F;
        const std::uint8_t data1 = e.message >> 8 & 0x7F;
        ChannelState& state = channels[e.port * kChannelsPerPort + channel];
        if (e.kind == EventKind::BankSelect) {
            (data1 == 0 ? state.bankMsb : state.bankLsb) = e.message >> 16 & 0x7F;
            continue;
        }
        const std::uint32_t now =
            data1 | std::uint32_t{state.bankMsb} << 8 | std::uint32_t{state.bankLsb} << 16;
        if (now == state.recorded) continue;  // sent again: no change
        state.recorded = now;
        out.Add(ProgramUse{e.timeMs, e.port, channel, data1, state.bankMsb, state.bankLsb});
    }
    std::free(channels);
    return true;
}

template <typename T>
void TakeList(detail::HeapList<T>& list, T*& items, std::int32_t& count)
{
    items = list.items;
    count = list.count;
    list = detail::HeapList<T>{};
}

}  // namespace

namespace detail {

std::int32_t SongTimeAt(const SmfSequence& seq, TickClock& clock, std::uint64_t tick)
{
    if (tick >= kSentinelTick) return -1;
    const std::int64_t ms = TimeAtTickWide(seq.tempoPoints, seq.tempoCount, &clock.cursor, &clock.lastTick,
                                           seq.timeScale, static_cast<std::uint32_t>(tick));
    return ms < 0 || ms > INT32_MAX ? -1 : static_cast<std::int32_t>(ms);
}

}  // namespace detail

bool GatherSongDetails(const SmfSequence& seq, SongDetailLists& out)
{
    out = SongDetailLists{};
    detail::HeapList<TempoChange> tempos;
    detail::HeapList<TimeSignature> signatures;
    detail::HeapList<TrackName> names;
    detail::HeapList<ProgramUse> programs;
    detail::HeapList<Syllable> lyrics;
    GatherTempoChanges(seq, tempos);
    GatherTimeSignatures(seq, signatures);
    GatherTrackNames(seq, names);
    bool held = GatherPrograms(seq, programs, out.noteCount) && !names.failed &&
                detail::GatherSongLyrics(seq, names.items, names.count, lyrics, out.lyricSource);
    held = held && !tempos.failed && !signatures.failed && !programs.failed;
    if (!held) {
        tempos.Free();
        signatures.Free();
        names.Free();
        programs.Free();
        lyrics.Free();
        out = SongDetailLists{};
        return false;
    }
    TakeList(tempos, out.tempoChanges, out.tempoChangeCount);
    TakeList(signatures, out.timeSignatures, out.timeSignatureCount);
    TakeList(names, out.trackNames, out.trackNameCount);
    TakeList(programs, out.programs, out.programCount);
    TakeList(lyrics, out.lyrics, out.lyricCount);
    return true;
}

void FreeSongDetails(SongDetailLists& lists)
{
    std::free(lists.tempoChanges);
    std::free(lists.timeSignatures);
    std::free(lists.trackNames);
    std::free(lists.programs);
    std::free(lists.lyrics);
    lists = SongDetailLists{};
}

}  // namespace velmidi::sequence
