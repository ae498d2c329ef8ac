#pragma once
// velmidi's own interfaces, beyond what a media-player host knows. The
// plug-in's objects offer them to a host that asks by these identifiers; it
// never asks a host for them, so a host that knows only the player's
// interfaces sees the plug-in as any other.

#include <cstddef>
#include <cstdint>

#include "mox/mox.h"

namespace velmidi::mox {

// Answered by the module: a host hands in its diagnostics sink and asks for
// songs to be described.
inline constexpr MoxGuid kIidIVelmidiModule{
    0xB5D1B2BD, 0x737B, 0x4A1F, {0x81, 0xC6, 0x93, 0xB6, 0x76, 0x04, 0x0B, 0x25}};
// Answered by a decoder that Open handed out: what it plays and what became of it.
inline constexpr MoxGuid kIidIVelmidiDecoderReport{
    0xA973A410, 0x22C1, 0x43F3, {0x81, 0xC4, 0x6E, 0x77, 0x10, 0xF7, 0x58, 0xA9}};
// Answered by every decoder: a seek to any frame, through renderers that can
// move there without rendering the song up to it.
inline constexpr MoxGuid kIidIVelmidiExactSeek{
    0x3E8C5A71, 0x4B2D, 0x4F90, {0x9A, 0x61, 0x2C, 0xD7, 0x05, 0xB8, 0xE3, 0x4F}};
// Answered by the module: what a song holds beyond how it plays (tempo
// changes, time signatures, track names, programs, words), into the host's
// own buffers.
inline constexpr MoxGuid kIidIVelmidiSongDetails{
    0x8102E2C5, 0x7960, 0x44AD, {0xAB, 0xC9, 0x1C, 0xD9, 0x40, 0x4E, 0xA8, 0x29}};
// The host's sink, given to the module; it is never asked of the host object.
inline constexpr MoxGuid kIidIVelmidiDiagnostics{
    0x6B3F0D52, 0x91C4, 0x4A7E, {0x8E, 0x2D, 0x5F, 0x13, 0xC0, 0x7A, 0x44, 0xB9}};

inline constexpr MoxStatus E_OUTOFMEMORY = static_cast<MoxStatus>(0x8007000Eu);
inline constexpr MoxStatus E_NOTIMPL = static_cast<MoxStatus>(0x80004001u);

// What a diagnostic line is about, so a host can act without reading the text.
enum class DiagnosticKind : std::int32_t {
    None = 0,             // in a report: nothing went wrong
    RendererLost = 1,     // a renderer did not start, or ended before the song did
    FormatsDisagree = 2,  // the ports' renderers answered different formats: no decoder
    OpenFailed = 3,       // another reason Open gives no decoder (temporary folder, named objects)
    PortsFolded = 4,      // not a failure: ports 8 and up of the song play on port 0's channels
};

// The way Open plays a song.
enum class SongPath : std::int32_t {
    None = 0,          // nothing to play: no port has events
    Direct = 1,        // one renderer on the song's own file
    Split = 2,         // one temporary file and renderer per port, mixed
    OnePortFile = 3,   // one port, rewritten into a temporary file with a port reset
    AllPortsFile = 4,  // every port in one temporary file for one renderer
};

// ---- records ---------------------------------------------------------------

enum class CutKind : std::int32_t {
    DamagedTrack = 1,  // a track ends at a byte that cannot be read
    SilenceCut = 2,    // a minute with no note sounding ends the song
    TrailingTrim = 3,  // events after the last one that sounds or shows
    ClockEnd = 4,      // the song's clock wraps or runs out
    ListBound = 5,     // more events than the tracks were counted to hold
};

// One cut the merge made, as it recorded it.
struct CutRecord {
    CutKind kind;
    std::int32_t track;         // the track of the first event not played; -1 when not known
    std::uint32_t fileOffset;   // of that event (DamagedTrack: of the byte that cannot be read)
    std::uint32_t byte;         // DamagedTrack: that byte
    std::int32_t timeMs;        // song time of the cut
    std::uint32_t eventsLost;   // events that will not play; DamagedTrack: 0, not known
    std::uint32_t notesLost;    // note-ons among them; DamagedTrack: 0, not known
    std::uint32_t bytesUnread;  // DamagedTrack: from the cut to the end of the track's chunk
};
static_assert(sizeof(CutRecord) == 32);
static_assert(offsetof(CutRecord, track) == 4 && offsetof(CutRecord, fileOffset) == 8);
static_assert(offsetof(CutRecord, byte) == 12 && offsetof(CutRecord, timeMs) == 16);
static_assert(offsetof(CutRecord, eventsLost) == 20 && offsetof(CutRecord, notesLost) == 24);
static_assert(offsetof(CutRecord, bytesUnread) == 28);

inline constexpr std::uint32_t kNoNoteMs = 0xFFFFFFFFu;  // no sounding note
inline constexpr int kPortCount = 8;                     // ports 8 and up play as port 0
// The largest song file velmidi plays. A host refuses a larger one before it
// opens it, and velmidi's renderer refuses to read one: past the hosts'
// check, no song fails for its size alone.
inline constexpr std::uint64_t kMaxSongBytes = std::uint64_t{256} << 20;
inline constexpr std::uint32_t kTitleBytes = 128;
inline constexpr std::uint32_t kCopyrightBytes = 256;
inline constexpr std::uint32_t kSongTextBytes = 512;
inline constexpr std::uint32_t kWhyUnits = 1024;  // a whole diagnostic line

struct PortCensusRecord {
    std::int32_t used;          // 1 when the song has events for the port
    std::int32_t events;        // as a split song counts them
    std::uint32_t firstNoteMs;  // the port's first sounding note, kNoNoteMs = none
    std::int32_t reserved;
};
static_assert(sizeof(PortCensusRecord) == 16);

// A song as Open plays it under the settings in force, as a decoder's report
// carries it: the description's first part, laid out as it always was.
struct SongSummary {
    std::uint32_t size;  // set by the host: the plug-in writes no further
    std::uint32_t format;
    std::int32_t trackCount;
    std::uint32_t division;   // as in the file; top bit set: SMPTE frames, read as ticks per quarter note
    std::int32_t eventCount;  // events of the merged song
    std::int32_t endTimeMs;   // the song's length
    std::int32_t fileEndMs;   // no earlier than the file's last event, past any cut: a direct renderer's end
    std::int32_t loopTimeMs;  // the loop start; -1 = none
    std::uint32_t firstNoteMs;   // kNoNoteMs = none
    std::int32_t firstNotePort;  // -1 = none
    std::int32_t resetBeforeFirstNote;
    std::int32_t sysExMaker;        // 0 other, 1 Roland, 2 Yamaha
    std::int32_t usedPortCount;     // ports with events, as a split song counts them
    std::int32_t multiportSetting;  // MultiportMode as validated: -1, 0 or 1
    std::int32_t mode;              // resolved: 0 split per port, 1 one renderer
    std::int32_t skipSilence;       // 1: the stream starts at the first note
    SongPath path;
    std::int32_t cutCount;         // -1 when the cuts could not be kept
    std::uint64_t foldedPorts[4];  // ports 8-255 played on port 0's channels: bit p % 64 of word p / 64
    PortCensusRecord ports[kPortCount];
    std::uint32_t titleLength;  // bytes of title in use
    char title[kTitleBytes];    // the first track's name, its bytes as in the file, cut to fit
    std::uint32_t reserved;
};
static_assert(sizeof(SongSummary) == 368);
static_assert(offsetof(SongSummary, endTimeMs) == 20 && offsetof(SongSummary, firstNoteMs) == 32);
static_assert(offsetof(SongSummary, usedPortCount) == 48 && offsetof(SongSummary, path) == 64);
static_assert(offsetof(SongSummary, foldedPorts) == 72 && offsetof(SongSummary, ports) == 104);
static_assert(offsetof(SongSummary, titleLength) == 232 && offsetof(SongSummary, title) == 236);

// How a game song marks its loop; when it marks it in several ways, the
// lowest code wins.
enum class LoopMark : std::int32_t {
    None = 0,
    Markers = 1,     // marker events "loopStart" and "loopEnd"
    Cc110Cc111 = 2,  // controller 110 starts the loop, 111 ends it
    Emidi = 3,       // controllers 116 and 117 (EMIDI, XMI)
    Cc111 = 4,       // controller 111 alone starts it; the song's end ends it
};

// The loop body a game song marks, in song time, whether or not LoopCount
// asks for it to be played: an end the song does not mark is its end.
struct SongLoopRecord {
    LoopMark mark;
    std::int32_t startMs;  // -1 with None
    std::int32_t endMs;    // -1 with None
    std::uint32_t reserved;
};
static_assert(sizeof(SongLoopRecord) == 16);
static_assert(offsetof(SongLoopRecord, startMs) == 4 && offsetof(SongLoopRecord, endMs) == 8);

// The song's own words for the tags of what is made of it.
struct SongTextsRecord {
    std::uint32_t copyrightLength;    // bytes of copyright in use
    char copyright[kCopyrightBytes];  // the first copyright notice (FF 02), bytes as in the file
    std::uint32_t textLength;         // bytes of text in use
    char text[kSongTextBytes];        // the first track's text events (FF 01), one a line, cut to fit
};
static_assert(sizeof(SongTextsRecord) == 776);
static_assert(offsetof(SongTextsRecord, copyright) == 4 && offsetof(SongTextsRecord, textLength) == 260);
static_assert(offsetof(SongTextsRecord, text) == 264);

// What the module describes: the summary, then what was added after it. The
// host sets summary.size to what it knows of; one built when the summary was
// all there was sets 368 and gets no more.
struct SongDescription {
    SongSummary summary;
    SongLoopRecord loop;
    SongTextsRecord texts;
};
static_assert(sizeof(SongDescription) == 1160);
static_assert(offsetof(SongDescription, loop) == 368 && offsetof(SongDescription, texts) == 384);

struct PortReport {
    std::int32_t played;       // 1 when its renderer started and is played
    DiagnosticKind failure;    // None while it plays as it should
    std::int32_t lastEventMs;  // song time of the port's last sounding event: its stream reaches it
    std::int32_t streamEndMs;  // song time where its stream ended; -1 while it goes on
    char16_t why[kWhyUnits];   // the failure's line as the sink heard it
};
static_assert(sizeof(PortReport) == 2064);
static_assert(offsetof(PortReport, lastEventMs) == 8 && offsetof(PortReport, why) == 16);

// What one decoder plays and what became of it so far; the direct path's
// renderer is port 0.
struct DecoderReport {
    std::uint32_t size;  // set by the host: the plug-in writes no further
    std::uint32_t reserved;
    SongSummary song;
    PortReport ports[kPortCount];
    SongTextsRecord texts;  // added after the ports: a host that knows only them sets size short of it
};
static_assert(sizeof(DecoderReport) == 17664);
static_assert(offsetof(DecoderReport, song) == 8 && offsetof(DecoderReport, ports) == 376);
static_assert(offsetof(DecoderReport, texts) == 16888);

// ---- a song's details -------------------------------------------------------

inline constexpr std::uint32_t kTrackNameBytes = 120;
inline constexpr std::uint32_t kLyricBytes = 112;

// One point of the tempo map, as the loader built it: the first stands at
// tick 0 (the default 500000 when the song sets none there).
struct TempoChangeRecord {
    std::int32_t timeMs;
    std::uint32_t tick;
    std::uint32_t microsPerQuarter;
    std::uint32_t reserved;
};
static_assert(sizeof(TempoChangeRecord) == 16);
static_assert(offsetof(TempoChangeRecord, tick) == 4 && offsetof(TempoChangeRecord, microsPerQuarter) == 8);

// A time signature meta event (FF 58).
struct TimeSignatureRecord {
    std::int32_t timeMs;
    std::uint32_t tick;
    std::int32_t track;
    std::uint8_t numerator;
    std::uint8_t denominatorPower;  // the denominator is 2 to this power
    std::uint8_t clocksPerClick;    // MIDI clocks per metronome click
    std::uint8_t thirtySecondsPerQuarter;
};
static_assert(sizeof(TimeSignatureRecord) == 16);
static_assert(offsetof(TimeSignatureRecord, tick) == 4 && offsetof(TimeSignatureRecord, track) == 8);
static_assert(offsetof(TimeSignatureRecord, numerator) == 12 &&
              offsetof(TimeSignatureRecord, thirtySecondsPerQuarter) == 15);

// A track's first name (FF 03).
struct TrackNameRecord {
    std::int32_t track;
    std::uint32_t length;        // bytes of name in use
    char name[kTrackNameBytes];  // bytes as in the file, padding trimmed, cut to fit
};
static_assert(sizeof(TrackNameRecord) == 128);
static_assert(offsetof(TrackNameRecord, length) == 4 && offsetof(TrackNameRecord, name) == 8);

// A channel's change to another program, or to the same under another bank,
// as the merged song plays it; a program sent again unchanged is not one.
struct ProgramRecord {
    std::int32_t timeMs;
    std::uint8_t port;     // as the song names it; 8 and up play on port 0's channels
    std::uint8_t channel;  // 0-15
    std::uint8_t program;  // 0-127
    std::uint8_t bankMsb;  // controller 0 in force, 0 when never sent
    std::uint8_t bankLsb;  // controller 32 in force, 0 when never sent
    std::uint8_t reserved[3];
};
static_assert(sizeof(ProgramRecord) == 12);
static_assert(offsetof(ProgramRecord, port) == 4 && offsetof(ProgramRecord, program) == 6);
static_assert(offsetof(ProgramRecord, bankMsb) == 7 && offsetof(ProgramRecord, bankLsb) == 8);

// Where a syllable stands in the words.
enum class LyricBreak : std::int32_t {
    None = 0,       // goes on the line of the one before
    Line = 1,       // starts a new line
    Paragraph = 2,  // starts a new paragraph
    Header = 3,     // a karaoke file's "@" line (@T title, @L language, ...), not sung
};

enum class LyricSource : std::int32_t {
    None = 0,
    LyricEvents = 1,   // lyric meta events (FF 05), from every track
    KaraokeWords = 2,  // the text events (FF 01) of a karaoke file's track named "Words"
};

// One syllable of the song's words, its marks ("/", a backslash, "@", line ends) taken off.
struct LyricRecord {
    std::int32_t timeMs;
    std::int32_t track;
    LyricBreak breakBefore;
    std::uint32_t length;    // bytes of text in use
    char text[kLyricBytes];  // bytes as in the file, cut to fit
};
static_assert(sizeof(LyricRecord) == 128);
static_assert(offsetof(LyricRecord, breakBefore) == 8 && offsetof(LyricRecord, text) == 16);

// How many of each the song holds, whatever room the host gave.
struct SongDetails {
    std::uint32_t size;       // set by the host: the plug-in writes no further
    std::uint32_t noteCount;  // sounding note-ons of the merged song
    std::int32_t tempoChangeCount;
    std::int32_t timeSignatureCount;
    std::int32_t trackNameCount;
    std::int32_t programCount;
    std::int32_t lyricCount;
    LyricSource lyricSource;
};
static_assert(sizeof(SongDetails) == 32);
static_assert(offsetof(SongDetails, tempoChangeCount) == 8 && offsetof(SongDetails, lyricCount) == 24);

// The host's buffers, each filled with up to its capacity of records in song
// order; a null buffer or a capacity of 0 asks for the count alone.
struct SongDetailsRoom {
    TempoChangeRecord* tempoChanges;
    std::int32_t tempoChangeCapacity;
    std::int32_t reserved0;
    TimeSignatureRecord* timeSignatures;
    std::int32_t timeSignatureCapacity;
    std::int32_t reserved1;
    TrackNameRecord* trackNames;
    std::int32_t trackNameCapacity;
    std::int32_t reserved2;
    ProgramRecord* programs;
    std::int32_t programCapacity;
    std::int32_t reserved3;
    LyricRecord* lyrics;
    std::int32_t lyricCapacity;
    std::int32_t reserved4;
};
static_assert(sizeof(SongDetailsRoom) == 80);
static_assert(offsetof(SongDetailsRoom, timeSignatures) == 16 && offsetof(SongDetailsRoom, trackNames) == 32);
static_assert(offsetof(SongDetailsRoom, programs) == 48 && offsetof(SongDetailsRoom, lyrics) == 64);
static_assert(offsetof(SongDetailsRoom, lyricCapacity) == 72);

// ---- interfaces ------------------------------------------------------------

// Host side: hears the plug-in's lines, one plain line per event (no line
// break, no prefix), on the thread that called the plug-in. port is 0-7 for
// one port of a split song, -1 when the line is about the song as a whole.
struct IVelmidiDiagnostics : IUnknown {
    static constexpr const MoxGuid& kIid = kIidIVelmidiDiagnostics;
    virtual void Report(DiagnosticKind kind, std::int32_t port, const char16_t* line) noexcept = 0;
};

struct IVelmidiModule : IUnknown {
    static constexpr const MoxGuid& kIid = kIidIVelmidiModule;
    // The sink for the plug-in's lines from now on (null: none). The module
    // and each decoder made after this hold a reference on it.
    virtual void SetDiagnostics(IVelmidiDiagnostics* sink) noexcept = 0;
    // The song as Open would play it under the settings in force, found by
    // the code Open runs, with no renderer started: fills out (its size set)
    // and up to capacity cuts. E_INVALIDARG for bytes that are no Standard
    // MIDI File, E_OUTOFMEMORY when the song cannot be held.
    virtual MoxStatus DescribeSong(const void* bytes, std::uint32_t size, SongDescription* out,
                                   CutRecord* cuts, std::int32_t capacity) noexcept = 0;
};

struct IVelmidiSongDetails : IUnknown {
    static constexpr const MoxGuid& kIid = kIidIVelmidiSongDetails;
    // Reads the song as DescribeSong does, with no renderer started: fills
    // out (its size set) with how many of each the song holds and room's
    // buffers with up to their capacities; a host asks again with room for
    // all. room may be null. E_INVALIDARG for bytes that are no Standard MIDI
    // File, E_OUTOFMEMORY when the song cannot be held.
    virtual MoxStatus GetSongDetails(const void* bytes, std::uint32_t size, SongDetails* out,
                                     const SongDetailsRoom* room) noexcept = 0;
};

struct IVelmidiDecoderReport : IUnknown {
    static constexpr const MoxGuid& kIid = kIidIVelmidiDecoderReport;
    // Fills out (its size set) and up to capacity cuts.
    virtual MoxStatus GetReport(DecoderReport* out, CutRecord* cuts, std::int32_t capacity) noexcept = 0;
};

struct IVelmidiExactSeek : IUnknown {
    static constexpr const MoxGuid& kIid = kIidIVelmidiExactSeek;
    // Moves the stream to target (the frame count Seek takes), forward or
    // back, and stores the position reached: target itself, the stream's
    // first frame for a target before it, the song's end for one past it.
    // E_NOTIMPL, with nothing moved, when a renderer of the decoder cannot
    // seek: the decoder's Seek is then the only way.
    virtual MoxStatus MoveTo(std::uint64_t target, std::uint64_t* reached) noexcept = 0;
};

}  // namespace velmidi::mox
