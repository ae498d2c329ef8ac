// inspect's lines and JSON fields for what a song holds. Channels count 1
// to 16, as players and sequencers name them; programs 0 to 127, as the
// file holds them.
#include "host/inspect_details.h"

#include <cstdio>
#include <map>
#include <utility>

#include "host/json_text.h"
#include "hosting/song_time.h"

namespace velmidi::host {
namespace {

// Items shown on one text line before the rest is left to --json.
constexpr std::size_t kShownItems = 8;

// Dividing by 1000.0 rather than 1000 keeps the fraction: 1500 ms is passed on as 1.5 seconds.
std::string TimeAt(std::int32_t ms)
{
    return FormatSongTime(ms / 1000.0);
}

// Four significant digits, trailing zeros dropped: 85.714 reads "85.71 bpm" and 120 reads "120
// bpm".
std::string Bpm(std::uint32_t microsPerQuarter)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4g bpm", BeatsPerMinute(microsPerQuarter));
    return text;
}

// Items joined by ", ", the ones past kShownItems counted instead.
std::string Joined(const std::vector<std::string>& items)
{
    // Without this an empty list would leave a label with nothing after it.
    if (items.empty()) return "none";
    std::string out;
    for (std::size_t i = 0; i < items.size() && i < kShownItems; ++i) {
        if (i > 0) out += ", ";
        out += items[i];
    }
    // Eleven items give the first eight and then " and 3 more (--json lists all)".
    if (items.size() > kShownItems) {
        out += " and ";
        out += std::to_string(items.size() - kShownItems);
        out += " more (--json lists all)";
    }
    return out;
}

// The bank is left out when both of its bytes are 0. If either is set, both are shown: program 5
// with MSB 0 and LSB 3 gives "5 (bank 0:3) at" and the time.
std::string ProgramText(const mox::ProgramRecord& p)
{
    std::string text = std::to_string(p.program);
    if (p.bankMsb != 0 || p.bankLsb != 0) {
        text += " (bank ";
        text += std::to_string(p.bankMsb);
        text += ':';
        text += std::to_string(p.bankLsb);
        text += ')';
    }
    text += " at ";
    text += TimeAt(p.timeMs);
    return text;
}

// Each port's channels in order, with their changes in song order.
std::map<std::pair<int, int>, std::vector<mox::ProgramRecord>> ByChannel(const SongDetailFacts& details)
{
    // The map sorts by port and then by channel. The changes within a channel stay in song order
    // because the records are appended as details.programs lists them. The channel in the key is
    // still the stored number, counted from 0.
    std::map<std::pair<int, int>, std::vector<mox::ProgramRecord>> channels;
    for (const mox::ProgramRecord& p : details.programs) channels[{p.port, p.channel}].push_back(p);
    return channels;
}

// Any source but KaraokeWords reads as lyric events, None included, so callers must rule out None
// first, as PrintLyrics does.
const char* SourceText(mox::LyricSource source)
{
    return source == mox::LyricSource::KaraokeWords ? "the karaoke Words track" : "lyric events";
}

void PrintLyrics(const SongDetailFacts& details)
{
    // JsonLyrics makes the same test, so "none" here and null there go together; change both or
    // neither.
    if (details.lyricSource == mox::LyricSource::None || details.lyrics.empty()) {
        std::printf("  lyrics: none\n");
        return;
    }
    std::printf("  lyrics, from %s (%zu syllables):\n", SourceText(details.lyricSource),
                details.lyrics.size());
    for (const std::string& header : KaraokeHeaders(details))
        std::printf("    %s\n", SongTextUtf8(header).c_str());
    // A paragraph gets a blank line before it, except at the very start, where it would part the
    // heading from its words.
    bool first = true;
    for (const LyricLine& line : LyricLines(details)) {
        if (line.paragraph && !first) std::printf("\n");
        first = false;
        std::printf("    [%s] %s\n", TimeAt(line.timeMs).c_str(), SongTextUtf8(line.text).c_str());
    }
}

void PrintTexts(const SongFacts& facts)
{
    std::printf("  title: %s\n", facts.title.empty() ? "none" : SongTextUtf8(facts.title).c_str());
    std::printf("  copyright: %s\n",
                facts.copyright.empty() ? "none" : SongTextUtf8(facts.copyright).c_str());
    if (facts.text.empty()) return;
    std::string text = SongTextUtf8(facts.text);
    // The replacement begins with a newline itself, so the search must go on from at + 1; from at
    // it would find the same newline forever. The eight spaces match the width of "  text: ",
    // which puts later lines under the first.
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        text.replace(at, 1, "\n        ");
    std::printf("  text: %s\n", text.c_str());
}

// The items must be finished JSON values, for they are joined without quoting or escaping. No
// items give "[]".
std::string JsonArray(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ',';
        out += items[i];
    }
    return out + "]";
}

// These words are values in the JSON output, so changing one changes what scripts read.
const char* BreakWord(mox::LyricBreak mark)
{
    switch (mark) {
        case mox::LyricBreak::Line:
            return "line";
        case mox::LyricBreak::Paragraph:
            return "paragraph";
        case mox::LyricBreak::Header:
            return "header";
        case mox::LyricBreak::None:
            break;
    }
    return "none";
}

// Gives the words in three forms: the karaoke headers, the lines that LyricLines puts together,
// and the syllables they come from. A song without words gets null in place of the object, not an
// object with empty arrays.
std::string JsonLyrics(const SongDetailFacts& details)
{
    if (details.lyricSource == mox::LyricSource::None || details.lyrics.empty()) return "null";
    std::vector<std::string> headers, lines, syllables;
    for (const std::string& header : KaraokeHeaders(details))
        headers.push_back(JsonString(SongTextUtf8(header)));
    for (const LyricLine& line : LyricLines(details)) {
        std::string item = "{\"timeMs\":" + std::to_string(line.timeMs);
        item += ",\"paragraph\":";
        item += line.paragraph ? "true" : "false";
        item += ",\"text\":" + JsonString(SongTextUtf8(line.text)) + "}";
        lines.push_back(item);
    }
    // This walks the stored list itself rather than the lines built from it, so a syllable marked
    // as a header is listed too, with "break" set to "header".
    for (const SyllableFact& s : details.lyrics) {
        std::string item = "{\"timeMs\":" + std::to_string(s.timeMs);
        item += ",\"track\":" + std::to_string(s.track);
        item += ",\"break\":\"";
        item += BreakWord(s.breakBefore);
        item += "\",\"text\":" + JsonString(SongTextUtf8(s.text)) + "}";
        syllables.push_back(item);
    }
    std::string out = "{\"source\":\"";
    // None was turned away at the top, so whatever is not karaoke here is lyric events.
    out += details.lyricSource == mox::LyricSource::KaraokeWords ? "karaoke" : "lyricEvents";
    out += "\",\"headers\":" + JsonArray(headers);
    out += ",\"lines\":" + JsonArray(lines);
    out += ",\"syllables\":" + JsonArray(syllables);
    return out + "}";
}

}  // namespace

void PrintDetailsText(const SongFacts& facts, const std::optional<SongDetailFacts>& details)
{
    PrintTexts(facts);
    if (!details) {
        std::printf("  details: this plug-in tells no more of the song (an older one)\n");
        return;
    }
    std::vector<std::string> names, tempos, signatures;
    for (const TrackNameFact& t : details->trackNames)
        names.push_back(std::to_string(t.track) + " \"" + SongTextUtf8(t.name) + "\"");
    for (const mox::TempoChangeRecord& t : details->tempoChanges)
        tempos.push_back(Bpm(t.microsPerQuarter) + " at " + TimeAt(t.timeMs));
    for (const mox::TimeSignatureRecord& s : details->timeSignatures)
        signatures.push_back(TimeSignatureText(s) + " at " + TimeAt(s.timeMs));
    std::printf("  track names: %s\n", Joined(names).c_str());
    std::printf("  tempo: %s\n", Joined(tempos).c_str());
    std::printf("  time signature: %s\n", Joined(signatures).c_str());
    std::printf("  notes: %u\n", details->noteCount);
    // Joined is called once for each channel below, so the limit of eight items holds per channel
    // and a busy channel does not crowd out the others.
    const auto channels = ByChannel(*details);
    // The line ends here either way; when there are programs, each channel follows on a line of
    // its own.
    std::printf("  programs:%s\n", channels.empty() ? " none" : "");
    for (const auto& [where, changes] : channels) {
        std::vector<std::string> items;
        for (const mox::ProgramRecord& p : changes) items.push_back(ProgramText(p));
        // The stored channel counts from 0, so 9 is printed as channel 10. The port is printed as
        // stored.
        std::printf("    port %d channel %d: %s\n", where.first, where.second + 1, Joined(items).c_str());
    }
    PrintLyrics(*details);
}

// Each field brings its own leading comma and no brace is closed, so the caller must have written
// at least one field before these and must end the object itself.
std::string DetailsJson(const SongFacts& facts, const std::optional<SongDetailFacts>& details)
{
    std::string out = ",\"title\":" + JsonString(SongTextUtf8(facts.title));
    out += ",\"copyright\":" + JsonString(SongTextUtf8(facts.copyright));
    out += ",\"text\":" + JsonString(SongTextUtf8(facts.text));
    // Without details the remaining keys are absent rather than null or empty, which lets a script
    // tell "not known" from "none in the song".
    if (!details) return out;
    std::vector<std::string> names, tempos, signatures, programs;
    for (const TrackNameFact& t : details->trackNames)
        names.push_back("{\"track\":" + std::to_string(t.track) +
                        ",\"name\":" + JsonString(SongTextUtf8(t.name)) + "}");
    // The tempo is given as the stored microseconds, without the rounding that Bpm does for the
    // text form.
    for (const mox::TempoChangeRecord& t : details->tempoChanges)
        tempos.push_back("{\"timeMs\":" + std::to_string(t.timeMs) + ",\"tick\":" + std::to_string(t.tick) +
                         ",\"microsPerQuarter\":" + std::to_string(t.microsPerQuarter) + "}");
    for (const mox::TimeSignatureRecord& s : details->timeSignatures) {
        std::string item = "{\"timeMs\":" + std::to_string(s.timeMs) + ",\"tick\":" + std::to_string(s.tick);
        item += ",\"track\":" + std::to_string(s.track) + ",\"numerator\":" + std::to_string(s.numerator);
        item += ",\"denominator\":";
        // The record holds the denominator as a power of two: 3 gives 1 << 3, which is 8. Shifting
        // a 32-bit value by 32 or more is undefined, so powers from 31 up give null; the raw power
        // follows in its own field, so nothing is lost.
        item += s.denominatorPower < 31 ? std::to_string(std::uint32_t{1} << s.denominatorPower) : "null";
        item += ",\"denominatorPower\":" + std::to_string(s.denominatorPower) + "}";
        signatures.push_back(item);
    }
    // A flat list in song order, not grouped by channel as in the text form, and with the bank
    // always given. The channel is still raised by one so that both forms name it alike.
    for (const mox::ProgramRecord& p : details->programs) {
        std::string item = "{\"timeMs\":" + std::to_string(p.timeMs) + ",\"port\":" + std::to_string(p.port);
        item += ",\"channel\":" + std::to_string(p.channel + 1) + ",\"program\":" + std::to_string(p.program);
        item +=
            ",\"bankMsb\":" + std::to_string(p.bankMsb) + ",\"bankLsb\":" + std::to_string(p.bankLsb) + "}";
        programs.push_back(item);
    }
    out += ",\"trackNames\":" + JsonArray(names);
    out += ",\"tempoChanges\":" + JsonArray(tempos);
    out += ",\"timeSignatures\":" + JsonArray(signatures);
    out += ",\"notes\":" + std::to_string(details->noteCount);
    out += ",\"programs\":" + JsonArray(programs);
    out += ",\"lyrics\":" + JsonLyrics(*details);
    return out;
}

}  // namespace velmidi::host
