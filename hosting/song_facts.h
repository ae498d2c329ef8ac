#pragma once
// What the plug-in says of a song, as a host uses it: the module's
// description (inspect) or the report of the decoder that Open handed out
// (render, the element). Both come from the loaded module through velmidi's
// own interfaces; a module without them describes nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mox/mox.h"
#include "mox/velmidi.h"

namespace velmidi::host {

using mox::kPortCount;  // ports 8 and up play as port 0

struct PortFacts {
    bool used = false;
    std::int32_t count = 0;  // events, as a split song counts them
    std::uint32_t firstNoteMs = mox::kNoNoteMs;
};

struct CensusFacts {
    PortFacts slots[kPortCount];
    std::uint32_t firstNoteMs = mox::kNoNoteMs;  // the song's first sounding note
    std::int32_t firstNotePort = -1;
    bool resetBeforeFirstNote = false;
    std::int32_t sysExMaker = 0;  // 0 other, 1 Roland, 2 Yamaha
    std::int32_t usedPortCount = 0;
    std::uint64_t foldedPorts[4] = {};  // ports 8-255 played on port 0's channels
};

// The loop a game song marks, whether or not the settings play it.
struct LoopFacts {
    mox::LoopMark mark = mox::LoopMark::None;
    std::int32_t startMs = -1;
    std::int32_t endMs = -1;
};
// The host's words for how the song marks it: "markers loopStart/loopEnd" and so on.
const char* LoopMarkText(mox::LoopMark mark);

struct SongFacts {
    std::uint16_t format = 0;
    std::int32_t trackCount = 0;
    std::uint16_t division = 0;          // as in the file
    std::int32_t eventCount = 0;         // merged events
    std::int32_t endTimeMs = 0;          // song length
    std::int32_t loopTimeMs = -1;        // -1 = no loop start
    CensusFacts census;                  // per port, as a split song counts them
    std::int32_t multiportSetting = -1;  // MultiportMode as validated
    std::int32_t mode = 0;               // resolved: 0 split per port, 1 one renderer
    mox::SongPath path = mox::SongPath::None;
    bool direct = false;               // Open plays the song's own file
    std::vector<mox::CutRecord> cuts;  // what the merge leaves out, in the order made
    std::int32_t wholeFileEndMs = 0;   // no earlier than the file's last event: where a direct renderer ends
    bool skipSilence = false;          // SkipSilence as read: the stream starts at the first note
    std::string title;                 // the first track's name, bytes as in the file
    LoopFacts loop;                    // from the module's description only; none in a decoder's report
    std::string copyright;             // the first copyright notice, bytes as in the file
    std::string text;                  // the first track's text events, one a line, bytes as in the file
};

// What became of one port's stream, from the decoder's report; the direct
// path's one stream is port 0.
struct PortOutcome {
    bool played = false;
    mox::DiagnosticKind failure = mox::DiagnosticKind::None;
    std::string why;                // the plug-in's line on the failure
    std::int32_t lastEventMs = 0;   // its stream must reach this song time
    std::int32_t streamEndMs = -1;  // where it ended; -1 while it goes on
};

struct DecoderOutcome {
    SongFacts facts;
    PortOutcome ports[kPortCount];
};

// The module's description of a song under the settings in force, or
// nothing when the module offers no description. Throws HostError(NotMidi)
// for bytes the plug-in does not take as a Standard MIDI File.
std::optional<SongFacts> DescribeSong(mox::IVelmidiModule* module, const std::vector<std::uint8_t>& bytes,
                                      const std::string& song);
// What a host says when the module could not read a song it was asked of:
// HostError(NotMidi) for E_INVALIDARG, HostError(Unexpected) for memory run
// out (any other failure). Returns for S_OK.
void ThrowUnlessRead(mox::MoxStatus status, const std::string& song);
// The report of a decoder that Open handed out, or nothing when it gives none.
std::optional<DecoderOutcome> ReportOf(mox::IMoxDecoder* decoder);
// A stream that ended before the port's last sounding event: the port failed.
bool EndedEarly(const PortOutcome& port);

// A song's words (title, copyright, text) for a tag or a terminal: the
// bytes as they are when they are UTF-8, else read as Latin-1, as most MIDI
// editors wrote them.
std::string SongTextUtf8(const std::string& bytes);

// The song time the decoder's stream covers, in ms: the whole song, or with
// skipped silence the song from its first note on.
std::int32_t StreamLengthMs(const SongFacts& facts);
// Where the stream starts in song time, in ms: the first note when silence is skipped, else 0.
std::int32_t StreamLeadInMs(const SongFacts& facts);
// True when the song holds nothing to render: no note sounds in the merged
// list, or it lasts 0 ms. render, inspect and the element refuse it alike.
bool HasNothingToPlay(const SongFacts& facts);
// A division with its top bit set counts SMPTE frames; the loader reads it as
// ticks per quarter note all the same, so the song plays at another speed.
bool HasSmpteDivision(const SongFacts& facts);
// What inspect and render say of it, e.g. "its timing is in SMPTE frames (25
// frames a second, 40 ticks a frame) and is not honoured: ...".
std::string DescribeSmpteTiming(const SongFacts& facts);
// One line on a cut: what, where (track, byte of the file, song time), what is lost.
std::string DescribeCut(const mox::CutRecord& cut);
// One line on the path Open takes, e.g. "split into 3 ports".
std::string DescribePath(const SongFacts& facts);
const char* SysExMakerName(std::int32_t maker);
bool IsFoldedPort(const CensusFacts& census, int port);

}  // namespace velmidi::host
