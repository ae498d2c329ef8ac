// Reading a song file and taking its census as Open will.
#include "host/song_census.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "host/exit_codes.h"
#include "host/progress.h"
#include "renderer/renderer.h"
#include "sequence/sequence.h"

namespace velmidi::host {

// Loads a song's bytes, runs them through the sequence loader and merge, and turns the result into
// facts the small functions after it read. ReadSongFile supplies the bytes; InspectSong merges
// them, takes the port census twice and copies the results out, so SongFacts outlives the sequence
// it came from. The stream, SMPTE and path functions work from SongFacts, and DescribeCut from a
// single cut, without going back to the file. Failures leave as HostError, with the exit code
// chosen where the failure is found.
std::vector<std::uint8_t> ReadSongFile(const std::filesystem::path& song)
{
    // The calls below report through error instead of throwing. file_size overwrites it, so from
    // there on error says whether the size is known.
    std::error_code error;
    const auto status = std::filesystem::status(song, error);
    if (!std::filesystem::exists(status))
        throw HostError(ExitCode::SongUnreadable,
                        song.string() + ": no such file; check the name and the folder.");
    if (std::filesystem::is_directory(status))
        throw HostError(ExitCode::SongUnreadable, song.string() + " is a folder, not a MIDI file.");
    const auto size = std::filesystem::file_size(song, error);
    // The limit itself passes: 268435456 bytes go on, one more is refused before any buffer is
    // allocated. The shift gives whole MB, so 314572800 bytes are reported as 300.
    if (!error && size > kMaxSongBytes)
        throw HostError(ExitCode::NotMidi, song.string() + " is " + std::to_string(size >> 20) +
                                               " MB, far too large to be a MIDI file.");
    std::ifstream in(song, std::ios::binary);
    if (!in)
        throw HostError(ExitCode::SongUnreadable,
                        "cannot read " + song.string() + "; check that you may read it (permissions).");
    std::vector<std::uint8_t> bytes;
    if (!error) {
        // One read of the size the folder gives: a byte-wise copy costs more
        // than the whole load and merge of a long song.
        bytes.resize(static_cast<std::size_t>(size));
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Cut back to what arrived: a file that shrank after its size was taken would otherwise
        // leave trailing zero bytes that were never in the song.
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        // A short read sets eofbit and failbit together. Both are dropped and badbit is kept, so
        // that reaching the end early does not count as a read error.
        if (in.eof()) in.clear(in.rdstate() & std::ios::badbit);
    }
    // Whatever lies beyond that size (a file still growing, or no size known).
    bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) throw HostError(ExitCode::SongUnreadable, "reading " + song.string() + " failed part-way.");
    return bytes;
}

SongFacts InspectSong(const std::vector<std::uint8_t>& bytes, const std::filesystem::path& song,
                      mox::IMoxConfig* store)
{
    return InspectSong(bytes, song, renderer::ReadRenderSettings(store));
}

SongFacts InspectSong(const std::vector<std::uint8_t>& bytes, const std::filesystem::path& song,
                      const renderer::RenderSettings& settings)
{
    sequence::SmfSequence sequence;
    if (!sequence.Load(bytes.data(), static_cast<std::uint32_t>(bytes.size())))
        throw HostError(ExitCode::NotMidi, song.string() +
                                               " is not a Standard MIDI File; velmidi plays .mid "
                                               "files of format 0, 1 or 2, also inside RIFF.");
    sequence.ResetEvents();
    if (!sequence.MergeTracks())
        throw HostError(ExitCode::NotMidi, song.string() + ": its tracks cannot be read as MIDI events.");

    SongFacts facts;
    facts.format = sequence.format;
    facts.trackCount = sequence.trackCount;
    facts.division = sequence.division;
    facts.eventCount = sequence.eventCount;
    facts.endTimeMs = sequence.endTimeMs;
    facts.loopTimeMs = sequence.loopTimeMs;
    facts.multiportSetting = settings.multiportMode;
    facts.mode = renderer::ResolveMultiportMode(settings);
    facts.skipSilence = settings.skipSilence != 0;
    // Mode 0 counts per port whatever the settings ask, so the reported ports do not change with
    // MultiportMode. The direct-path test needs the census under the resolved mode, hence the
    // second pass.
    facts.census = split::TakePortCensus(sequence.events, sequence.eventCount, 0);
    const split::PortCensus asOpened =
        split::TakePortCensus(sequence.events, sequence.eventCount, facts.mode);
    facts.direct = split::TakesDirectPath(asOpened, facts.mode);
    // A negative count means the cuts could not be kept for lack of memory. It must be ruled out
    // before the assign, where it would put the end of the range ahead of its start.
    if (sequence.cutCount < 0)
        throw HostError(ExitCode::Unexpected, song.string() + ": out of memory while reading the song.");
    facts.cuts.assign(sequence.cuts, sequence.cuts + sequence.cutCount);
    facts.wholeFileEndMs = facts.endTimeMs;
    // A renderer plays its file whole, past the merge's silence cut.
    const bool silenceCut = std::any_of(facts.cuts.begin(), facts.cuts.end(), [](const sequence::SongCut& c) {
        return c.kind == sequence::CutKind::SilenceCut;
    });
    sequence::SmfSequence whole;
    // The second load and merge are paid for only after a silence cut. If either fails,
    // wholeFileEndMs keeps the first merge's end time and the inspection still succeeds.
    if (silenceCut && whole.Load(bytes.data(), static_cast<std::uint32_t>(bytes.size()))) {
        whole.ResetEvents();
        if (whole.MergeTracks(sequence::MergeExtent::WholeFile)) facts.wholeFileEndMs = whole.endTimeMs;
    }
    return facts;
}

std::int32_t StreamLeadInMs(const SongFacts& facts)
{
    const std::uint32_t firstNoteMs = facts.census.firstNoteMs;
    // kNoNote is a marker, not a time, so it is tested before the value is cast and compared.
    if (!facts.skipSilence || firstNoteMs == split::kNoNote) return 0;
    // The cap keeps StreamLengthMs from going below zero. A first note at 2500 ms in a song of
    // 180000 ms gives a lead-in of 2500 and a stream of 177500 ms.
    return std::min(static_cast<std::int32_t>(firstNoteMs), facts.endTimeMs);
}

std::int32_t StreamLengthMs(const SongFacts& facts)
{
    return facts.endTimeMs - StreamLeadInMs(facts);
}

bool HasNothingToPlay(const SongFacts& facts)
{
    return facts.census.firstNoteMs == split::kNoNote || facts.endTimeMs <= 0;
}

bool HasSmpteDivision(const SongFacts& facts)
{
    return (facts.division & 0x8000) != 0;
}

// Meaningful only when HasSmpteDivision holds. For 0xE728 the high byte is 231, so 256 - 231 gives
// 25 frames a second, the low byte gives 40 ticks a frame, and the quarter-note reading is 59176.
std::string DescribeSmpteTiming(const SongFacts& facts)
{
    // The high byte is the negated frame rate (-24, -25, -29 for 29.97, -30).
    const int framesPerSecond = 256 - (facts.division >> 8);
    const int ticksPerFrame = facts.division & 0xFF;
    return "its timing is in SMPTE frames (" + std::to_string(framesPerSecond) + " frames a second, " +
           std::to_string(ticksPerFrame) + " ticks a frame) and is not honoured: the division is read as " +
           std::to_string(facts.division) + " ticks per quarter note, so the song plays at the wrong speed";
}

std::string DescribeCut(const sequence::SongCut& cut)
{
    char where[96];
    // A negative track marks a cut tied to no single track, so there is no byte offset to print
    // and the song time has to do.
    if (cut.track >= 0) {
        std::snprintf(where, sizeof where, "track %d at byte %u (0x%X), song time %s", cut.track,
                      cut.fileOffset, cut.fileOffset, FormatSongTime(cut.timeMs / 1000.0).c_str());
    } else {
        std::snprintf(where, sizeof where, "song time %s", FormatSongTime(cut.timeMs / 1000.0).c_str());
    }
    const std::string lost = std::to_string(cut.notesLost) + (cut.notesLost == 1 ? " note" : " notes") +
                             " and " + std::to_string(cut.eventsLost) + " events in all are not played";
    char byte[8];
    std::snprintf(byte, sizeof byte, "%02X", cut.byte);
    switch (cut.kind) {
        case sequence::CutKind::DamagedTrack:
            return std::string("a damaged track is cut at a stray byte ") + byte + ": " + where +
                   "; its last " + std::to_string(cut.bytesUnread) +
                   (cut.bytesUnread == 1 ? " byte is" : " bytes are") +
                   " not read, and whatever notes they hold are not played";
        case sequence::CutKind::SilenceCut:
            return std::string("the song is cut after 60 s without a note sounding: ") + where + "; " + lost;
        case sequence::CutKind::TrailingTrim:
            return std::string("trailing events after the last sounding one are trimmed: ") + where + "; " +
                   std::to_string(cut.eventsLost) + " events, no note, are not played";
        case sequence::CutKind::ClockEnd:
            return std::string(
                       "the song ends where its clock wraps or runs out (a track's ticks add up past "
                       "what a time can hold): ") +
                   where + "; " + lost;
        case sequence::CutKind::ListBound:
            return std::string("the song ends where it holds more events than its tracks were counted to: ") +
                   where + "; " + lost;
    }
    // Reached only by a kind outside the cases above; the position is still worth telling.
    return where;
}

std::string DescribePath(const SongFacts& facts)
{
    // The count comes from the per-port census, while direct was decided under the resolved mode.
    // direct is tested first, so such a song is described that way however many ports it uses.
    const int ports = facts.census.usedPortCount;
    if (facts.direct) return "direct";
    if (ports == 0) return "no events to play";
    if (facts.mode == 1)
        return ports == 1 ? "one temporary file with a port reset"
                          : "one temporary file holding all " + std::to_string(ports) + " ports";
    if (ports == 1) return "one temporary file with a port reset";
    return "split into " + std::to_string(ports) + " ports";
}

const char* SysExMakerName(split::SysExMaker maker)
{
    switch (maker) {
        case split::SysExMaker::Roland:
            return "Roland";
        case split::SysExMaker::Yamaha:
            return "Yamaha";
        // Other shares the final return with values outside the enumerators. Without a default
        // label, a compiler that checks switches can point out a maker added later.
        case split::SysExMaker::Other:
            break;
    }
    return "other";
}

}  // namespace velmidi::host
