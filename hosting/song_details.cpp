// A song's details from the loaded module, and the host's words for them.
#include "hosting/song_details.h"

#include <algorithm>
#include <cmath>

#include "hosting/song_facts.h"

namespace velmidi::host {
namespace {

// Room asked for at first; a song with more is asked again with room for all.
constexpr std::int32_t kFirstRoom = 256;

// These vectors own the memory that a SongDetailsRoom points into, so they must outlive each
// GetSongDetails call made with that room. FactsOf later moves the records out of them.
struct Buffers {
    std::vector<mox::TempoChangeRecord> tempoChanges;
    std::vector<mox::TimeSignatureRecord> timeSignatures;
    std::vector<mox::TrackNameRecord> trackNames;
    std::vector<mox::ProgramRecord> programs;
    std::vector<mox::LyricRecord> lyrics;
};

// A count below 256, zero or negative included, still gets room for 256; a count of 300 gets
// exactly 300.
std::int32_t RoomFor(std::int32_t count)
{
    return std::max(count, kFirstRoom);
}

// Buffers sized for the counts given (at least the first room), and the room record over them.
mox::SongDetailsRoom MakeRoom(Buffers& b, const mox::SongDetails& counts)
{
    // Resizing may move a vector's storage, so the pointers in a room made earlier from the same
    // buffers go stale. Use only the room that the latest call returns.
    b.tempoChanges.resize(static_cast<std::size_t>(RoomFor(counts.tempoChangeCount)));
    b.timeSignatures.resize(static_cast<std::size_t>(RoomFor(counts.timeSignatureCount)));
    b.trackNames.resize(static_cast<std::size_t>(RoomFor(counts.trackNameCount)));
    b.programs.resize(static_cast<std::size_t>(RoomFor(counts.programCount)));
    b.lyrics.resize(static_cast<std::size_t>(RoomFor(counts.lyricCount)));
    mox::SongDetailsRoom room{};
    room.tempoChanges = b.tempoChanges.data();
    // Each capacity is read back from its vector and not from the count, so the number told to the
    // module matches the memory behind the pointer.
    room.tempoChangeCapacity = static_cast<std::int32_t>(b.tempoChanges.size());
    room.timeSignatures = b.timeSignatures.data();
    room.timeSignatureCapacity = static_cast<std::int32_t>(b.timeSignatures.size());
    room.trackNames = b.trackNames.data();
    room.trackNameCapacity = static_cast<std::int32_t>(b.trackNames.size());
    room.programs = b.programs.data();
    room.programCapacity = static_cast<std::int32_t>(b.programs.size());
    room.lyrics = b.lyrics.data();
    room.lyricCapacity = static_cast<std::int32_t>(b.lyrics.size());
    return room;
}

// One list over its capacity is enough to make this false, and then all five are asked for again,
// not just the one that ran over.
bool RoomHoldsAll(const mox::SongDetailsRoom& room, const mox::SongDetails& counts)
{
    return counts.tempoChangeCount <= room.tempoChangeCapacity &&
           counts.timeSignatureCount <= room.timeSignatureCapacity &&
           counts.trackNameCount <= room.trackNameCapacity && counts.programCount <= room.programCapacity &&
           counts.lyricCount <= room.lyricCapacity;
}

template <typename T>
std::vector<T> FirstOf(std::vector<T> items, std::int32_t count)
{
    // The clamp keeps the resize from growing the list or turning a negative count into a huge
    // size: of 256 records, a count of 12 keeps 12, -1 keeps none and 300 keeps 256.
    items.resize(static_cast<std::size_t>(
        std::clamp<std::int32_t>(count, 0, static_cast<std::int32_t>(items.size()))));
    return items;
}

// Uses the buffers up: their vectors are moved from, so this must be the last step, after the
// final call that fills them.
SongDetailFacts FactsOf(Buffers& b, const mox::SongDetails& counts)
{
    SongDetailFacts facts;
    facts.noteCount = counts.noteCount;
    facts.tempoChanges = FirstOf(std::move(b.tempoChanges), counts.tempoChangeCount);
    facts.timeSignatures = FirstOf(std::move(b.timeSignatures), counts.timeSignatureCount);
    facts.programs = FirstOf(std::move(b.programs), counts.programCount);
    // The length is capped at the record's name bytes before the copy, so a longer reported length
    // does not read past them. The lyrics below follow the same rule.
    for (const mox::TrackNameRecord& r : FirstOf(std::move(b.trackNames), counts.trackNameCount))
        facts.trackNames.push_back({r.track, std::string(r.name, std::min(r.length, mox::kTrackNameBytes))});
    facts.lyricSource = counts.lyricSource;
    for (const mox::LyricRecord& r : FirstOf(std::move(b.lyrics), counts.lyricCount))
        facts.lyrics.push_back(
            {r.timeMs, r.track, r.breakBefore, std::string(r.text, std::min(r.length, mox::kLyricBytes))});
    return facts;
}

}  // namespace

std::optional<SongDetailFacts> DescribeSongDetails(mox::IUnknown* module,
                                                   const std::vector<std::uint8_t>& bytes,
                                                   const std::string& song)
{
    void* face = nullptr;
    // The null test comes first, so a missing module is not called. A module without this
    // interface is an ordinary case and gives no value, while a song it cannot read throws further
    // down.
    if (module == nullptr || module->QueryInterface(&mox::kIidIVelmidiSongDetails, &face) != mox::S_OK ||
        face == nullptr)
        return std::nullopt;
    auto* details = static_cast<mox::IVelmidiSongDetails*>(face);
    const auto size = static_cast<std::uint32_t>(bytes.size());
    mox::SongDetails counts{};
    counts.size = sizeof counts;
    Buffers buffers;
    mox::SongDetailsRoom room = MakeRoom(buffers, counts);
    mox::MoxStatus status = details->GetSongDetails(bytes.data(), size, &counts, &room);
    if (status == mox::S_OK && !RoomHoldsAll(room, counts)) {
        // With 300 lyrics and 12 programs, the first call finds room for 256 of each; this makes
        // room for 300 lyrics, leaves the programs at 256, and the song is read afresh.
        room = MakeRoom(buffers, counts);
        status = details->GetSongDetails(bytes.data(), size, &counts, &room);
    }
    // Released before the status is judged, because ThrowUnlessRead may leave the function.
    details->Release();
    // The same bytes give the same counts: more than the room made for them is a module that ran short.
    ThrowUnlessRead(status == mox::S_OK && !RoomHoldsAll(room, counts) ? mox::E_OUTOFMEMORY : status, song);
    return FactsOf(buffers, counts);
}

std::vector<LyricLine> LyricLines(const SongDetailFacts& details)
{
    std::vector<LyricLine> lines;
    for (const SyllableFact& s : details.lyrics) {
        // A header is passed over without ending the line: a following syllable with no break
        // still joins the line before it.
        if (s.breakBefore == mox::LyricBreak::Header) continue;
        // The first sung syllable opens a line even when it carries no break, so back() below has
        // a line to add to. "Hel", "lo" without breaks and then "World" with a paragraph break
        // give "Hello" and "World", the second marked as a paragraph.
        if (lines.empty() || s.breakBefore != mox::LyricBreak::None)
            lines.push_back({s.timeMs, s.breakBefore == mox::LyricBreak::Paragraph, {}});
        lines.back().text += s.text;
    }
    return lines;
}

std::vector<std::string> KaraokeHeaders(const SongDetailFacts& details)
{
    std::vector<std::string> headers;
    for (const SyllableFact& s : details.lyrics)
        if (s.breakBefore == mox::LyricBreak::Header) {
            std::string header = "@";
            header += s.text;
            headers.push_back(header);
        }
    return headers;
}

// A tempo of 0 gives 0 instead of a division by zero; 750000 gives 80.
double BeatsPerMinute(std::uint32_t microsPerQuarter)
{
    return microsPerQuarter == 0 ? 0.0 : 60000000.0 / microsPerQuarter;
}

// The denominator is stored as a power of two: numerator 6 with power 3 gives 1 << 3 = 8, so
// "6/8". Power 30 is the last one written out; 31 gives "2^31".
std::string TimeSignatureText(const mox::TimeSignatureRecord& signature)
{
    // A power past 2^31 is no denominator a file means: shown as the power itself.
    const std::string denominator =
        signature.denominatorPower < 31
            ? std::to_string(std::uint32_t{1} << signature.denominatorPower)
            : std::string("2^").append(std::to_string(signature.denominatorPower));
    std::string text = std::to_string(signature.numerator);
    text += '/';
    text += denominator;
    return text;
}

}  // namespace velmidi::host
