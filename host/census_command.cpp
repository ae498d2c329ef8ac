// velmidi inspect: each song's port census, the path Open will take and what
// the song holds, as text for people or as one JSON object a song for scripts.
#include <cstdio>
#include <string>
#include <vector>

#include "host/commands.h"
#include "host/inspect_details.h"
#include "host/json_text.h"
#include "host/session.h"
#include "hosting/plugin_reports.h"
#include "hosting/song_details.h"
#include "hosting/song_facts.h"
#include "hosting/song_read.h"
#include "hosting/song_time.h"
#include "hosting/text_utf.h"

namespace velmidi::host {
namespace {

// Describes songs without rendering them, as a text block or one JSON object each.
// PrintInspections walks the songs and hands each to InspectSong, which reads the file, asks the
// plug-in for the facts and the details, and passes both to PrintJson or PrintText. The small
// functions before those two turn single facts into words or JSON fragments. Failures travel as
// HostError: PrintInspections reports one and goes on to the next song, except for NoPlugin, which
// ends the run. The printed flag tells it whether a failing song's block had already gone out.
std::string ModeText(std::int32_t setting, std::int32_t mode)
{
    const std::string resolved = mode == 1 ? "1 (one renderer)" : "0 (split per port)";
    // A setting of -1 leaves the choice open, so the text adds where the mode came from: setting
    // -1 with mode 1 gives "1 (one renderer), chosen from the renderer's name", setting 1 with
    // mode 1 only "1 (one renderer)".
    return setting == -1 ? resolved + ", chosen from the renderer's name" : resolved;
}

// These words go out as the JSON "kind", so scripts may match on them: changing one changes the
// output format.
const char* CutKindName(mox::CutKind kind)
{
    switch (kind) {
        case mox::CutKind::DamagedTrack:
            return "damagedTrack";
        case mox::CutKind::SilenceCut:
            return "silenceCut";
        case mox::CutKind::TrailingTrim:
            return "trailingTrim";
        case mox::CutKind::ClockEnd:
            return "clockEnd";
        case mox::CutKind::ListBound:
            return "listBound";
    }
    // Reached when the value is none of the kinds above, so the JSON still gets a string.
    return "unknown";
}

// The cuts as inspect's text tells them, each also field by field.
std::string JsonCuts(const std::vector<mox::CutRecord>& cuts)
{
    std::string out;
    for (const mox::CutRecord& cut : cuts) {
        if (!out.empty()) out += ',';
        out += "{\"kind\":\"";
        out += CutKindName(cut.kind);
        // Decides which fields hold a number: a damaged track has byte and bytesUnread but null
        // for notesLost and eventsLost, and for every other kind it is the other way round. Each
        // object keeps the same keys either way.
        const bool damaged = cut.kind == mox::CutKind::DamagedTrack;
        // A negative track means the cut belongs to no single track, so the file offset means
        // nothing either and both become null.
        const bool located = cut.track >= 0;
        out += "\",\"track\":" + (located ? std::to_string(cut.track) : "null");
        out += ",\"fileOffset\":" + (located ? std::to_string(cut.fileOffset) : "null");
        out += ",\"byte\":";
        out += damaged ? std::to_string(cut.byte) : "null";
        out += ",\"timeMs\":" + std::to_string(cut.timeMs);
        // A damaged track's bytes were never read: what they held is not known.
        out += ",\"notesLost\":" + (damaged ? "null" : std::to_string(cut.notesLost));
        out += ",\"eventsLost\":" + (damaged ? "null" : std::to_string(cut.eventsLost));
        out += ",\"bytesUnread\":" + (damaged ? std::to_string(cut.bytesUnread) : "null");
        out += ",\"description\":" + JsonString(DescribeCut(cut));
        out += '}';
    }
    return out;
}

std::string JsonFoldedPorts(const CensusFacts& census)
{
    std::string out;
    // Starts just past the ports that have a slot of their own; those below kPortCount are listed
    // with their counts by PrintJson.
    for (int p = kPortCount; p < 256; ++p) {
        if (!IsFoldedPort(census, p)) continue;
        // Appended piece by piece: GCC 12 takes a concatenation here for an overlapping copy.
        if (!out.empty()) out += ',';
        out += std::to_string(p);
    }
    return out;
}

// The loop as one JSON value: null, or its convention's word and its times.
std::string JsonLoop(const LoopFacts& loop)
{
    // Each mark that does not return must set this: the result is built by appending word, and
    // appending a null pointer is undefined. A new LoopMark therefore needs a case here.
    const char* word = nullptr;
    switch (loop.mark) {
        case mox::LoopMark::Markers:
            word = "markers";
            break;
        case mox::LoopMark::Cc110Cc111:
            word = "cc110cc111";
            break;
        case mox::LoopMark::Emidi:
            word = "emidi";
            break;
        case mox::LoopMark::Cc111:
            word = "cc111";
            break;
        case mox::LoopMark::None:
            return "null";
    }
    return std::string("{\"mark\":\"") + word + "\",\"startMs\":" + std::to_string(loop.startMs) +
           ",\"endMs\":" + std::to_string(loop.endMs) + "}";
}

// Builds the list of used ports first, then prints the whole object with a single printf that ends
// in a newline, so a script can read one object per line.
void PrintJson(const std::filesystem::path& song, const SongFacts& f, const std::string& renderer,
               const std::optional<SongDetailFacts>& details)
{
    const CensusFacts& c = f.census;
    std::string ports;
    for (int p = 0; p < kPortCount; ++p) {
        if (!c.slots[p].used) continue;
        if (!ports.empty()) ports += ',';
        ports += "{\"port\":";
        ports += std::to_string(p);
        ports += ",\"events\":";
        ports += std::to_string(c.slots[p].count);
        ports += ",\"firstNoteMs\":";
        ports += JsonTime(c.slots[p].firstNoteMs);
        ports += '}';
    }
    // The arguments must keep the order of the keys in the format. The c_str() pointers into
    // temporaries hold until the full expression ends, thus through the whole call. The result of
    // DetailsJson lands directly behind nothingToPlay, so it must be empty or bring its own
    // leading comma.
    std::printf(
        "{\"file\":%s,\"format\":%u,\"tracks\":%d,\"division\":%u,\"smpteTiming\":%s,\"events\":%d,"
        "\"lengthMs\":%d,"
        "\"loopStartMs\":%s,\"loop\":%s,\"firstNoteMs\":%s,\"firstNotePort\":%s,\"resetBeforeFirstNote\":%s,"
        "\"sysExMaker\":\"%s\",\"usedPorts\":%d,\"ports\":[%s],\"portsPlayedOnPort0\":[%s],\"cuts\":[%s],"
        "\"multiportSetting\":%d,"
        "\"multiportMode\":%d,\"path\":%s,\"renderer\":%s,\"nothingToPlay\":%s%s}\n",
        JsonString(song.string()).c_str(), f.format, f.trackCount, f.division,
        HasSmpteDivision(f) ? "true" : "false", f.eventCount, f.endTimeMs,
        f.loopTimeMs < 0 ? "null" : std::to_string(f.loopTimeMs).c_str(), JsonLoop(f.loop).c_str(),
        JsonTime(c.firstNoteMs).c_str(),
        c.firstNotePort < 0 ? "null" : std::to_string(c.firstNotePort).c_str(),
        c.resetBeforeFirstNote ? "true" : "false", SysExMakerName(c.sysExMaker), c.usedPortCount,
        ports.c_str(), JsonFoldedPorts(c).c_str(), JsonCuts(f.cuts).c_str(), f.multiportSetting, f.mode,
        JsonString(DescribePath(f)).c_str(), JsonString(renderer).c_str(),
        HasNothingToPlay(f) ? "true" : "false", DetailsJson(f, details).c_str());
}

std::string TimeText(std::uint32_t ms)
{
    // kNoNoteMs is a marker and not a time, so it must be caught before the division. An ordinary
    // value such as 90500 is passed on as 90.5 seconds.
    return ms == mox::kNoNoteMs ? "none" : FormatSongTime(ms / 1000.0);
}

// Prints the same facts as PrintJson for people, with absent values as words such as "none" where
// JSON has null. The plug-in's notes appear in this form alone.
void PrintText(const std::filesystem::path& song, const SongFacts& f, const std::string& renderer,
               const PluginReports& reports, const std::optional<SongDetailFacts>& details)
{
    const CensusFacts& c = f.census;
    std::printf("%s\n  SMF format %u, %d tracks, %u ticks per quarter note, %d events after the merge\n",
                song.c_str(), f.format, f.trackCount, f.division, f.eventCount);
    if (HasSmpteDivision(f)) std::printf("  %s\n", DescribeSmpteTiming(f).c_str());
    std::printf("  length %s, loop start %s\n", FormatSongTime(f.endTimeMs / 1000.0).c_str(),
                f.loopTimeMs < 0 ? "none" : FormatSongTime(f.loopTimeMs / 1000.0).c_str());
    if (f.loop.mark == mox::LoopMark::None) {
        std::printf("  loop: none\n");
    } else {
        std::printf("  loop: %s, %s to %s\n", LoopMarkText(f.loop.mark),
                    FormatSongTime(f.loop.startMs / 1000.0).c_str(),
                    FormatSongTime(f.loop.endMs / 1000.0).c_str());
    }
    // A negative port means that no port can be named, and the " on port N" part is left out.
    std::printf("  first note %s%s\n", TimeText(c.firstNoteMs).c_str(),
                c.firstNotePort < 0 ? "" : (" on port " + std::to_string(c.firstNotePort)).c_str());
    std::printf("  reset before the first note: %s; SysEx maker: %s\n", c.resetBeforeFirstNote ? "yes" : "no",
                SysExMakerName(c.sysExMaker));
    std::printf("  ports used: %d\n", c.usedPortCount);
    for (int p = 0; p < kPortCount; ++p)
        if (c.slots[p].used)
            std::printf("    port %d: %6d events, first note %s\n", p, c.slots[p].count,
                        TimeText(c.slots[p].firstNoteMs).c_str());
    // The plug-in's own line on the ports it plays on port 0's channels.
    for (const PluginReport& note : reports.Notes()) std::printf("    %s\n", note.line.c_str());
    // With no cuts the loop below prints nothing, so this line says so; otherwise each cut gets a
    // line of its own.
    if (f.cuts.empty()) std::printf("  cuts: none\n");
    for (const mox::CutRecord& cut : f.cuts) std::printf("  cut: %s\n", DescribeCut(cut).c_str());
    std::printf("  multi-port mode %s\n", ModeText(f.multiportSetting, f.mode).c_str());
    std::printf("  path: %s\n  renderer: %s\n", DescribePath(f).c_str(),
                renderer.empty() ? "(none)" : renderer.c_str());
    PrintDetailsText(f, details);
}

// separate: a block is on stdout already, so a blank line goes before this
// one; printed is set once this song's block is out.
void InspectSong(Session& session, const std::filesystem::path& song, bool json, bool separate, bool& printed)
{
    // Read once: both descriptions below are made from these same bytes.
    const auto bytes = ReadSongFile(song);
    // Made before the plug-in is asked about the song and read afterwards, in PrintText. The JSON
    // form does not use it.
    PluginReports reports;
    const std::optional<SongFacts> described =
        DescribeSong(session.Plugin().Extension(), bytes, song.string());
    // Without the facts there is nothing to print. NoPlugin is the one code PrintInspections does
    // not handle per song, so this ends the whole run.
    if (!described)
        throw HostError(ExitCode::NoPlugin,
                        "the plug-in " + session.Plugin().Path().string() +
                            " cannot describe songs: it offers no velmidi extension "
                            "(another plug-in, or an older one). velmidi render still plays "
                            "them with it.");
    const SongFacts& facts = *described;
    // May be empty too, but unlike the facts that is no error here: the optional is handed on as
    // it is to whichever printer runs.
    const std::optional<SongDetailFacts> details =
        DescribeSongDetails(session.Plugin().Module(), bytes, song.string());
    const std::string renderer = session.Store().Lookup(kRendererKey).first.value_or("");
    if (json) {
        PrintJson(song, facts, renderer, details);
    } else {
        // Only text blocks are set apart; a blank line between JSON objects would break the
        // one-object-per-line form.
        if (separate) std::printf("\n");
        PrintText(song, facts, renderer, reports, details);
    }
    // Must be set before the throw below. A song with nothing to play has its block out and still
    // fails, and the caller needs to know that so as not to add a second JSON line for it.
    printed = true;
    // The same verdict as render's, so a script can sort songs out before rendering.
    if (HasNothingToPlay(facts)) throw HostError(ExitCode::NothingToPlay, NothingToPlayMessage(song));
}

}  // namespace

int PrintInspections(Session& session, const std::vector<std::filesystem::path>& songs, bool json)
{
    const bool several = songs.size() > 1;
    // Holds the code of the latest failure; a later song that succeeds does not set it back to Ok.
    ExitCode last = ExitCode::Ok;
    bool shown = false;  // a block is on stdout
    for (std::size_t i = 0; i < songs.size(); ++i) {
        // Starts afresh for each song, whereas shown stays true once any block is out.
        bool printed = false;
        try {
            // One block a song, as soxi gives them, a blank line between.
            InspectSong(session, songs[i], json, shown, printed);
            shown = true;
        } catch (const HostError& e) {
            // A plug-in that describes nothing describes no other song either.
            if (e.Code() == ExitCode::NoPlugin) throw;
            // Pushes out what was printed so far, so that the message follows it when both streams
            // go to one place.
            std::fflush(stdout);
            std::fprintf(stderr, "velmidi: %s\n", e.what());
            // A block printed before the failure counts as well, so the next text block still gets
            // its blank line.
            shown = shown || printed;
            // In a script's stream every song has its line, the failed ones too.
            if (json && several && !printed)
                std::printf("{\"file\":%s,\"error\":%s,\"exitCode\":%d}\n",
                            JsonString(songs[i].string()).c_str(), JsonString(e.what()).c_str(),
                            ToInt(e.Code()));
            last = e.Code();
        }
        // Lets a reader at the other end of a pipe have each song as soon as it is done.
        std::fflush(stdout);
    }
    if (last == ExitCode::Ok) return 0;
    // A lone song returns its own failure code, so a caller can tell the reasons apart. With three
    // songs of which one fails, the result is SomeSongsFailed whatever the reason was.
    return ToInt(several ? ExitCode::SomeSongsFailed : last);
}

}  // namespace velmidi::host
