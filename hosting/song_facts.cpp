// What the loaded module says of a song, and the host's words for it.
#include "hosting/song_facts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

#include "hosting/exit_codes.h"
#include "hosting/song_time.h"
#include "hosting/text_utf.h"

namespace velmidi::host {

namespace {

// Cuts asked for at first; a song with more (thousands of damaged tracks) is asked again.
constexpr std::int32_t kFirstCuts = 64;

SongFacts FactsOf(const mox::SongSummary& d)
{
    SongFacts facts;
    facts.format = static_cast<std::uint16_t>(d.format);
    facts.trackCount = d.trackCount;
    facts.division = static_cast<std::uint16_t>(d.division);
    facts.eventCount = d.eventCount;
    facts.endTimeMs = d.endTimeMs;
    facts.loopTimeMs = d.loopTimeMs;
    // The module's flags are integers, and whatever is not zero counts as true, here and for the
    // reset and silence flags below.
    for (int p = 0; p < kPortCount; ++p) {
        facts.census.slots[p].used = d.ports[p].used != 0;
        facts.census.slots[p].count = d.ports[p].events;
        facts.census.slots[p].firstNoteMs = d.ports[p].firstNoteMs;
    }
    facts.census.firstNoteMs = d.firstNoteMs;
    facts.census.firstNotePort = d.firstNotePort;
    facts.census.resetBeforeFirstNote = d.resetBeforeFirstNote != 0;
    facts.census.sysExMaker = d.sysExMaker;
    facts.census.usedPortCount = d.usedPortCount;
    std::copy(std::begin(d.foldedPorts), std::end(d.foldedPorts), facts.census.foldedPorts);
    facts.multiportSetting = d.multiportSetting;
    facts.mode = d.mode;
    facts.path = d.path;
    facts.direct = d.path == mox::SongPath::Direct;
    // Keeps the whole file's end from falling before the song's end: a file end of 0 with a song
    // end of 9000 gives 9000.
    facts.wholeFileEndMs = std::max(d.fileEndMs, d.endTimeMs);
    facts.skipSilence = d.skipSilence != 0;
    // Copied by length, not up to a terminator, and capped at the title's byte limit whatever
    // length the record reports.
    facts.title.assign(d.title, std::min<std::uint32_t>(d.titleLength, mox::kTitleBytes));
    return facts;
}

void TakeTexts(const mox::SongTextsRecord& t, SongFacts& facts)
{
    facts.copyright.assign(t.copyright, std::min<std::uint32_t>(t.copyrightLength, mox::kCopyrightBytes));
    facts.text.assign(t.text, std::min<std::uint32_t>(t.textLength, mox::kSongTextBytes));
}

// A module older than the loop record leaves it as the host set it: no loop.
LoopFacts LoopFactsOf(const mox::SongDescription& described)
{
    LoopFacts loop;
    // The size is compared before the loop record is looked at: a smaller size means that the
    // description filled in does not reach as far as the loop.
    if (described.summary.size < sizeof described) return loop;
    const mox::SongLoopRecord& r = described.loop;
    // A loop is taken whole or not at all. It needs a mark, a start of 0 or later and an end after
    // the start, so 5000 to 5000 is no loop and leaves both times at -1.
    if (r.mark == mox::LoopMark::None || r.startMs < 0 || r.endMs <= r.startMs) return loop;
    loop.mark = r.mark;
    loop.startMs = r.startMs;
    loop.endMs = r.endMs;
    return loop;
}

}  // namespace

// The song's name goes into the message, so callers pass what the user should read. Code after
// this call can rely on the status having been S_OK.
void ThrowUnlessRead(mox::MoxStatus status, const std::string& song)
{
    if (status == mox::S_OK) return;
    if (status == mox::E_INVALIDARG)
        throw HostError(ExitCode::NotMidi, song +
                                               " is not a Standard MIDI File; velmidi plays .mid "
                                               "files of format 0, 1 or 2, also inside RIFF.");
    throw HostError(ExitCode::Unexpected, song + ": the plug-in ran out of memory reading the song.");
}

std::optional<SongFacts> DescribeSong(mox::IVelmidiModule* module, const std::vector<std::uint8_t>& bytes,
                                      const std::string& song)
{
    if (module == nullptr) return std::nullopt;
    mox::SongDescription described{};
    // The size covers the whole description, not just the summary that holds the field;
    // LoopFactsOf compares against the same size later.
    described.summary.size = sizeof described;
    // A reference, not a copy, so the checks below see what the latest DescribeSong call wrote.
    const mox::SongSummary& d = described.summary;
    std::vector<mox::CutRecord> cuts(kFirstCuts);
    const auto size = static_cast<std::uint32_t>(bytes.size());
    mox::MoxStatus status = module->DescribeSong(bytes.data(), size, &described, cuts.data(), kFirstCuts);
    // The first call reports the full number of cuts even when they do not fit. With 200 cuts
    // against room for 64, the list grows to 200 and the song is described again with that
    // capacity.
    if (status == mox::S_OK && d.cutCount > kFirstCuts) {
        cuts.resize(static_cast<std::size_t>(d.cutCount));
        status = module->DescribeSong(bytes.data(), size, &described, cuts.data(), d.cutCount);
    }
    // A cut record that could not be kept is memory run out as well.
    ThrowUnlessRead(status == mox::S_OK && d.cutCount < 0 ? mox::E_OUTOFMEMORY : status, song);
    SongFacts facts = FactsOf(d);
    facts.loop = LoopFactsOf(described);
    TakeTexts(described.texts, facts);
    // Drops the unused records, so 3 cuts leave a list of 3 and not 64. A negative count has
    // already thrown above, so the cast cannot turn it into a huge size.
    cuts.resize(static_cast<std::size_t>(d.cutCount));
    facts.cuts = std::move(cuts);
    return facts;
}

// Unlike DescribeSong, this does not throw on a failed status: a null decoder, a missing interface
// and a failed read all give no value.
std::optional<DecoderOutcome> ReportOf(mox::IMoxDecoder* decoder)
{
    void* face = nullptr;
    if (decoder == nullptr || decoder->QueryInterface(&mox::kIidIVelmidiDecoderReport, &face) != mox::S_OK ||
        face == nullptr)
        return std::nullopt;
    auto* reporting = static_cast<mox::IVelmidiDecoderReport*>(face);
    auto report = std::make_unique<mox::DecoderReport>();
    std::memset(report.get(), 0, sizeof *report);
    // Must follow the memset, which would set it back to zero.
    report->size = sizeof *report;
    std::vector<mox::CutRecord> cuts(kFirstCuts);
    mox::MoxStatus status = reporting->GetReport(report.get(), cuts.data(), kFirstCuts);
    if (status == mox::S_OK && report->song.cutCount > kFirstCuts) {
        cuts.resize(static_cast<std::size_t>(report->song.cutCount));
        status = reporting->GetReport(report.get(), cuts.data(), report->song.cutCount);
    }
    // The reference from QueryInterface is given back before the status is tested, so the early
    // return below does not keep it. The report is the host's own memory and stays readable.
    reporting->Release();
    if (status != mox::S_OK) return std::nullopt;
    DecoderOutcome outcome;
    outcome.facts = FactsOf(report->song);
    TakeTexts(report->texts, outcome.facts);
    // A negative count gives an empty list here, where DescribeSong treats it as memory run out.
    cuts.resize(static_cast<std::size_t>(std::max(report->song.cutCount, 0)));
    outcome.facts.cuts = std::move(cuts);
    for (int p = 0; p < kPortCount; ++p) {
        const mox::PortReport& in = report->ports[p];
        PortOutcome& out = outcome.ports[p];
        out.played = in.played != 0;
        out.failure = in.failure;
        // The search for the terminator stops at the end of the array, so a reason that fills all
        // its units without one is still read within bounds.
        out.why = ToUtf8(std::u16string_view(
            in.why, static_cast<std::size_t>(std::find(in.why, in.why + mox::kWhyUnits, u'\0') - in.why)));
        out.lastEventMs = in.lastEventMs;
        out.streamEndMs = in.streamEndMs;
    }
    return outcome;
}

// Returns string literals, so the pointer stays valid and is not to be freed. A mark that matches
// no case falls out of the switch and reads "none".
const char* LoopMarkText(mox::LoopMark mark)
{
    switch (mark) {
        case mox::LoopMark::Markers:
            return "markers loopStart/loopEnd";
        case mox::LoopMark::Cc110Cc111:
            return "CC110/CC111";
        case mox::LoopMark::Emidi:
            return "EMIDI CC116/CC117";
        case mox::LoopMark::Cc111:
            return "CC111";
        case mox::LoopMark::None:
            break;
    }
    return "none";
}

bool EndedEarly(const PortOutcome& port)
{
    // Positions come in whole frames: a stream that ends on its last event may
    // read a millisecond short of it.
    constexpr std::int32_t kRoundingMs = 2;
    // With a last event at 1000 ms, an end at 998 is in time and one at 997 is early. A port that
    // was not played, or whose stream still goes on (-1), has not ended early.
    return port.played && port.streamEndMs >= 0 && port.streamEndMs + kRoundingMs < port.lastEventMs;
}

std::int32_t StreamLeadInMs(const SongFacts& facts)
{
    const std::uint32_t firstNoteMs = facts.census.firstNoteMs;
    if (!facts.skipSilence || firstNoteMs == mox::kNoNoteMs) return 0;
    // Capped at the song's end, so a first note past it cannot make StreamLengthMs negative. With
    // an end of 10000 and a first note at 1500, the lead-in is 1500 and the length 8500.
    return std::min(static_cast<std::int32_t>(firstNoteMs), facts.endTimeMs);
}

std::int32_t StreamLengthMs(const SongFacts& facts)
{
    return facts.endTimeMs - StreamLeadInMs(facts);
}

bool HasNothingToPlay(const SongFacts& facts)
{
    return facts.census.firstNoteMs == mox::kNoNoteMs || facts.endTimeMs <= 0;
}

bool HasSmpteDivision(const SongFacts& facts)
{
    return (facts.division & 0x8000) != 0;
}

// Only meaningful when HasSmpteDivision is true. For 0xE728 the high byte is 231, so 256 - 231 =
// 25 frames a second, the low byte 0x28 is 40 ticks a frame, and the number read as ticks per
// quarter is 59176.
std::string DescribeSmpteTiming(const SongFacts& facts)
{
    // The high byte is the negated frame rate (-24, -25, -29 for 29.97, -30).
    const int framesPerSecond = 256 - (facts.division >> 8);
    const int ticksPerFrame = facts.division & 0xFF;
    return "its timing is in SMPTE frames (" + std::to_string(framesPerSecond) + " frames a second, " +
           std::to_string(ticksPerFrame) + " ticks a frame) and is not honoured: the division is read as " +
           std::to_string(facts.division) + " ticks per quarter note, so the song plays at the wrong speed";
}

std::string DescribeCut(const mox::CutRecord& cut)
{
    char where[96];
    // A negative track means that the cut belongs to no single track, so there is no byte position
    // to show, only the time.
    if (cut.track >= 0) {
        std::snprintf(where, sizeof where, "track %d at byte %u (0x%X), song time %s", cut.track,
                      cut.fileOffset, cut.fileOffset, FormatSongTime(cut.timeMs / 1000.0).c_str());
    } else {
        std::snprintf(where, sizeof where, "song time %s", FormatSongTime(cut.timeMs / 1000.0).c_str());
    }
    // Built for the kinds that count lost notes, e.g. "1 note and 3 events in all are not played".
    // A damaged track tells its unread bytes instead, and a trailing trim says that no note is
    // lost.
    const std::string lost = std::to_string(cut.notesLost) + (cut.notesLost == 1 ? " note" : " notes") +
                             " and " + std::to_string(cut.eventsLost) + " events in all are not played";
    char byte[8];
    std::snprintf(byte, sizeof byte, "%02X", cut.byte);
    switch (cut.kind) {
        case mox::CutKind::DamagedTrack:
            return std::string("a damaged track is cut at a stray byte ") + byte + ": " + where +
                   "; its last " + std::to_string(cut.bytesUnread) +
                   (cut.bytesUnread == 1 ? " byte is" : " bytes are") +
                   " not read, and whatever notes they hold are not played";
        case mox::CutKind::SilenceCut:
            return std::string("the song is cut after 60 s without a note sounding: ") + where + "; " + lost;
        case mox::CutKind::TrailingTrim:
            return std::string("trailing events after the last sounding one are trimmed: ") + where + "; " +
                   std::to_string(cut.eventsLost) + " events, no note, are not played";
        case mox::CutKind::ClockEnd:
            return std::string(
                       "the song ends where its clock wraps or runs out (a track's ticks add up past "
                       "what a time can hold): ") +
                   where + "; " + lost;
        case mox::CutKind::ListBound:
            return std::string("the song ends where it holds more events than its tracks were counted to: ") +
                   where + "; " + lost;
    }
    // A kind that matches no case still tells where the cut is.
    return where;
}

std::string DescribePath(const SongFacts& facts)
{
    // The port count appears only in the split and all-ports wordings.
    const std::string ports = std::to_string(facts.census.usedPortCount);
    switch (facts.path) {
        case mox::SongPath::Direct:
            return "direct";
        case mox::SongPath::Split:
            return "split into " + ports + " ports";
        case mox::SongPath::OnePortFile:
            return "one temporary file with a port reset";
        case mox::SongPath::AllPortsFile:
            return "one temporary file holding all " + ports + " ports";
        case mox::SongPath::None:
            break;
    }
    return "no events to play";
}

const char* SysExMakerName(std::int32_t maker)
{
    switch (maker) {
        case 1:
            return "Roland";
        case 2:
            return "Yamaha";
        default:
            return "other";
    }
}

bool IsFoldedPort(const CensusFacts& census, int port)
{
    // The range test comes first and keeps the index within the four 64-bit words. Port 70 is bit
    // 6 of word 1; ports below kPortCount are never folded.
    return port >= kPortCount && port < 256 && (census.foldedPorts[port / 64] >> (port % 64) & 1) != 0;
}

namespace {

// Well-formed UTF-8: every lead byte with its continuation bytes, no overlong pairs.
bool IsUtf8(const std::string& bytes)
{
    constexpr std::size_t kNotALead = 4;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // 0x80 to 0xC1 cannot lead: they are continuation bytes or would start an overlong pair.
        // From 0xF5 on, the code point would lie past the end of Unicode.
        const std::size_t follow = lead < 0x80                   ? 0
                                   : lead >= 0xC2 && lead < 0xE0 ? 1
                                   : lead >= 0xE0 && lead < 0xF0 ? 2
                                   : lead >= 0xF0 && lead < 0xF5 ? 3
                                                                 : kNotALead;
        // size() - i counts the lead byte too, so follow must be smaller than it: a lone 0xC3 at
        // the end needs one more byte, 1 >= 1, and the text is refused.
        if (follow == kNotALead || follow >= bytes.size() - i) return false;
        for (std::size_t k = 1; k <= follow; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
        i += follow + 1;
    }
    return true;
}

}  // namespace

std::string SongTextUtf8(const std::string& bytes)
{
    // The choice is made for the whole text: one malformed sequence and every byte is read as
    // Latin-1, including pairs that were valid by themselves. Empty text comes back empty.
    if (IsUtf8(bytes)) return bytes;
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            // A Latin-1 byte is its own code point and needs two UTF-8 bytes: 0xE9 gives 0xC0 | 3
            // = 0xC3, then 0x80 | 0x29 = 0xA9.
            out += static_cast<char>(0xC0 | byte >> 6);
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

}  // namespace velmidi::host
