// What the merge leaves out of a song, found by a bounded scan of its own:
// tracks cut at a byte that cannot be read, the silence cut, the trailing
// trim. The plug-in never calls this; hosts tell their users with it.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sequence/sequence.h"

namespace velmidi::sequence {
namespace {

constexpr std::int64_t kSilenceLimitMs = 59999;

struct ScannedEvent {
    std::uint32_t tick;
    std::int32_t track;
    std::uint32_t offset;  // in the file
    bool noteOn;
    bool keptAtEnd;  // a channel message or a display text: the trim stops there
};

// A variable-length quantity of at most 4 bytes inside [pos, end); 0 when unreadable.
std::uint32_t ReadQuantity(const std::uint8_t* data, std::uint32_t pos, std::uint32_t end,
                           std::uint32_t* value)
{
    *value = 0;
    for (std::uint32_t n = 0; n < 4 && pos + n < end; ++n) {
        *value = (*value << 7) | (data[pos + n] & 0x7Fu);
        if ((data[pos + n] & 0x80u) == 0) return n + 1;
    }
    return 0;
}

bool KeptSysEx(const std::uint8_t* payload, std::uint32_t length)
{
    std::vector<std::uint8_t> message(length + 1);
    message[0] = 0xF0;
    std::memcpy(message.data() + 1, payload, length);
    const EventKind kind = ClassifySysEx(message.data(), length + 1);
    return kind == EventKind::ScTextDisplay || kind == EventKind::XgTextDisplay ||
           kind == EventKind::ScDotDisplay;
}

// Events of data[from, end) until the first unreadable one; lenient skips
// stray one-byte system messages instead of stopping (for the notes a cut
// loses). Returns where it stopped.
std::uint32_t ScanEvents(const std::uint8_t* data, std::uint32_t from, std::uint32_t end, std::uint32_t tick,
                         bool lenient, std::int32_t track, std::uint32_t base, std::vector<ScannedEvent>* out)
{
    std::uint8_t running = 0;
    std::uint32_t pos = from;
    while (pos < end) {
        std::uint32_t delta = 0;
        const std::uint32_t deltaBytes = ReadQuantity(data, pos, end, &delta);
        if (deltaBytes == 0 || pos + deltaBytes >= end) break;
        const std::uint32_t at = pos + deltaBytes;
        const std::uint8_t first = data[at];
        std::uint32_t next;
        ScannedEvent event{tick + delta, track, base + at, false, false};
        bool timed = true;
        if (first == 0xFF) {
            std::uint32_t size = 0;
            if (at + 2 >= end) break;
            const std::uint32_t sizeBytes = ReadQuantity(data, at + 2, end, &size);
            if (sizeBytes == 0) break;
            next = at + 2 + sizeBytes + size;
            timed = false;  // meta events never reach the merged list
            if (data[at + 1] == 0x2F) end = std::min(end, next);
        } else if (first == 0xF0 || first == 0xF7) {
            std::uint32_t size = 0;
            const std::uint32_t sizeBytes = ReadQuantity(data, at + 1, end, &size);
            if (sizeBytes == 0 || std::uint64_t{at} + 1 + sizeBytes + size > end) break;
            next = at + 1 + sizeBytes + size;
            event.keptAtEnd = first == 0xF0 && KeptSysEx(data + at + 1 + sizeBytes, size);
        } else if (first > 0xF0) {
            if (!lenient) break;
            next = at + 1;
            timed = false;
        } else {
            std::uint32_t status = running;
            std::uint32_t dataAt = at;
            if (first & 0x80) {
                status = first;
                running = first;
                dataAt = at + 1;
            } else if (status == 0) {
                break;
            }
            const std::uint32_t dataBytes = (status & 0xE0) == 0xC0 ? 1 : 2;
            if (dataAt + dataBytes > end) break;
            next = dataAt + dataBytes;
            event.noteOn = (status & 0xF0) == 0x90 && data[dataAt + 1] != 0;
            event.keptAtEnd = true;
        }
        if (next > end) break;
        tick += delta;
        if (timed && out != nullptr) out->push_back(event);
        pos = next;
    }
    return pos;
}

bool TickBefore(const ScannedEvent& a, const ScannedEvent& b)
{
    return a.tick < b.tick;
}

std::uint32_t ReadBE32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void AddCut(SongCut* cuts, std::int32_t capacity, std::int32_t* count, const SongCut& cut)
{
    if (*count < capacity) cuts[*count] = cut;
    ++*count;
}

// The merge's order: by tick, then by track, then in file order. Each track
// is a run in that order already unless its clock wrapped, and the runs lie
// in track order: merging neighbours, the earlier ones first on a tie, costs
// n x log(tracks), where sorting a long song would cost n x log(n).
void PutInMergeOrder(std::vector<ScannedEvent>& events, std::vector<std::size_t>& runs, bool runsOrdered)
{
    if (!runsOrdered) {
        std::stable_sort(events.begin(), events.end(), [](const ScannedEvent& a, const ScannedEvent& b) {
            return a.tick != b.tick     ? a.tick < b.tick
                   : a.track != b.track ? a.track < b.track
                                        : a.offset < b.offset;
        });
        return;
    }
    runs.push_back(events.size());
    const std::size_t count = runs.size() - 1;
    for (std::size_t width = 1; width < count; width *= 2) {
        for (std::size_t i = 0; i + width < count; i += 2 * width) {
            const auto at = [&](std::size_t run) {
                return events.begin() + static_cast<std::ptrdiff_t>(runs[std::min(run, count)]);
            };
            std::inplace_merge(at(i), at(i + width), at(i + 2 * width), TickBefore);
        }
    }
}

}  // namespace

std::int32_t FindSongCuts(SmfSequence& seq, SongCut* cuts, std::int32_t capacity)
{
    if (seq.tracks == nullptr || seq.fileData == nullptr) return 0;
    std::int32_t count = 0;
    std::vector<ScannedEvent> events;
    events.reserve(static_cast<std::size_t>(seq.scannedEvents));
    std::vector<std::size_t> runs;  // where each track's events begin
    bool runsOrdered = true;
    for (std::int32_t i = 0; i < seq.trackCount; ++i) {
        const TrackCursor& t = seq.tracks[i];
        if (t.data == nullptr || t.data < seq.fileData + 8) continue;
        const std::uint32_t base = static_cast<std::uint32_t>(t.data - seq.fileData);
        const std::uint32_t left = seq.fileSize - base;
        const std::uint32_t declared = std::min(ReadBE32(t.data - 4), left);
        const std::size_t first = events.size();
        runs.push_back(first);
        ScanEvents(t.data, 0, t.length, 0, false, i, base, &events);
        runsOrdered = runsOrdered && std::is_sorted(events.begin() + static_cast<std::ptrdiff_t>(first),
                                                    events.end(), TickBefore);
        if (t.length >= declared) continue;
        // The loader cut the track before the event at t.length: name its byte.
        const std::uint32_t tick = events.size() > first ? events.back().tick : 0;
        std::uint32_t delta = 0;
        const std::uint32_t deltaBytes = ReadQuantity(t.data, t.length, declared, &delta);
        const std::uint32_t at = std::min(t.length + deltaBytes, declared - 1);
        std::vector<ScannedEvent> lost;
        ScanEvents(t.data, std::min(at + 1, declared), declared, tick, true, i, base, &lost);
        SongCut cut{};
        cut.kind = CutKind::DamagedTrack;
        cut.track = i;
        cut.fileOffset = base + at;
        cut.byte = t.data[at];
        cut.timeMs = seq.TimeAtTick(tick + delta);
        cut.eventsLost = static_cast<std::uint32_t>(lost.size());
        cut.notesLost = static_cast<std::uint32_t>(
            std::count_if(lost.begin(), lost.end(), [](const ScannedEvent& e) { return e.noteOn; }));
        AddCut(cuts, capacity, &count, cut);
    }
    PutInMergeOrder(events, runs, runsOrdered);
    std::int64_t lastNoteOnMs = 0;
    std::size_t played = events.size();
    std::int64_t ms = 0;
    for (std::size_t k = 0; k < events.size(); ++k) {
        if (k == 0 || events[k].tick != events[k - 1].tick) ms = seq.TimeAtTick(events[k].tick);
        if (ms - lastNoteOnMs > kSilenceLimitMs) {
            SongCut cut{};
            cut.kind = CutKind::SilenceCut;
            cut.track = events[k].track;
            cut.fileOffset = events[k].offset;
            cut.timeMs = static_cast<std::int32_t>(ms);
            cut.eventsLost = static_cast<std::uint32_t>(events.size() - k);
            cut.notesLost = static_cast<std::uint32_t>(
                std::count_if(events.begin() + static_cast<std::ptrdiff_t>(k), events.end(),
                              [](const ScannedEvent& e) { return e.noteOn; }));
            AddCut(cuts, capacity, &count, cut);
            played = k;
            break;
        }
        if (events[k].noteOn) lastNoteOnMs = ms;
    }
    // A kept loop keeps everything; otherwise the trailing events that do not sound go.
    if (seq.loopTimeMs == -1) {
        std::size_t kept = played;
        while (kept > 0 && !events[kept - 1].keptAtEnd) --kept;
        if (kept < played && kept > 0) {
            SongCut cut{};
            cut.kind = CutKind::TrailingTrim;
            cut.track = events[kept].track;
            cut.fileOffset = events[kept].offset;
            cut.timeMs = seq.TimeAtTick(events[kept].tick);
            cut.eventsLost = static_cast<std::uint32_t>(played - kept);
            AddCut(cuts, capacity, &count, cut);
        }
    }
    return count;
}

}  // namespace velmidi::sequence
