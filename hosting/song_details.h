#pragma once
// What the loaded module says a song holds beyond how it plays: its tempo
// map, time signatures, track names, program changes, note count and words,
// asked of the module's own details interface, and the lines its words make.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mox/mox.h"
#include "mox/velmidi.h"

namespace velmidi::host {

struct TrackNameFact {
    std::int32_t track = 0;
    std::string name;  // bytes as in the file
};

struct SyllableFact {
    std::int32_t timeMs = 0;
    std::int32_t track = 0;
    mox::LyricBreak breakBefore = mox::LyricBreak::None;
    std::string text;  // bytes as in the file
};

struct SongDetailFacts {
    std::uint32_t noteCount = 0;
    std::vector<mox::TempoChangeRecord> tempoChanges;
    std::vector<mox::TimeSignatureRecord> timeSignatures;
    std::vector<TrackNameFact> trackNames;
    std::vector<mox::ProgramRecord> programs;
    mox::LyricSource lyricSource = mox::LyricSource::None;
    std::vector<SyllableFact> lyrics;
};

// The module's details of the song, or nothing when the module offers no
// details interface. Throws HostError(NotMidi) for bytes the plug-in does
// not take as a Standard MIDI File.
std::optional<SongDetailFacts> DescribeSongDetails(mox::IUnknown* module,
                                                   const std::vector<std::uint8_t>& bytes,
                                                   const std::string& song);

// One line of the words: the time of its first syllable, and whether a
// paragraph starts with it.
struct LyricLine {
    std::int32_t timeMs = 0;
    bool paragraph = false;
    std::string text;  // bytes as in the file
};
// The sung syllables joined into their lines; headers are not sung.
std::vector<LyricLine> LyricLines(const SongDetailFacts& details);
// The karaoke headers ("@" lines) as the file has them, the "@" put back.
std::vector<std::string> KaraokeHeaders(const SongDetailFacts& details);

// Beats a minute of a tempo, e.g. 120 for 500000 us a quarter note.
double BeatsPerMinute(std::uint32_t microsPerQuarter);
// "4/4", "6/8".
std::string TimeSignatureText(const mox::TimeSignatureRecord& signature);

}  // namespace velmidi::host
