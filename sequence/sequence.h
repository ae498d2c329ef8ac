#pragma once
// The song as the plug-in sees it: classified events, the loaded SMF with its
// tempo map and track cursors, and the merge of all tracks into one list of
// events timed in milliseconds.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace velmidi::sequence {

// ---- event kinds --------------------------------------------------------------
// Codes are fixed: 16-31 short messages, 32 and up own a SysExBlock, 64 and up
// are system resets and mode messages, 34-36 the master volumes.
enum class EventKind : std::uint8_t {
    Unfilled = 0,
    None = 2,
    Channel = 16,
    NoteOn = 17,
    NoteOff = 18,
    Volume = 19,
    Expression = 20,
    ProgramChange = 21,
    BankSelect = 22,
    LoopStart = 23,
    SysEx = 32,
    GsPartSetting = 33,
    MasterVolume = 34,
    GsMasterVolume = 35,
    XgMasterVolume = 36,
    ScTextDisplay = 37,
    XgTextDisplay = 38,
    ScDotDisplay = 39,
    XgDotDisplay = 40,
    GsPatchCommon = 41,
    GmSystemOn = 64,
    Gm2SystemOn = 65,
    GsReset = 66,
    GsSingleMode = 67,
    GsDoubleMode = 68,
    XgSystemOn = 69,
};

// How far a merge reads. The plug-in's song ends at its first minute without
// a note-on (its length for the host); a renderer plays every event of the
// file it is given, since a port's own file may rest far longer than that.
enum class MergeExtent : std::uint8_t { SongLength = 0, WholeFile = 1 };
// Whether a merge looks for the loop a game song marks (SmfSequence::loop).
// Only a song played looped, or described, needs it; every other merge
// leaves it out and pays nothing for it.
enum class LoopSearch : std::uint8_t { Skip = 0, Find = 1 };

inline constexpr std::uint8_t KindCode(EventKind k)
{
    return static_cast<std::uint8_t>(k);
}
inline constexpr bool IsChannelKind(EventKind k)
{
    return KindCode(k) >= 16 && KindCode(k) <= 31;
}
inline constexpr bool OwnsSysEx(EventKind k)
{
    return KindCode(k) >= 32;
}
inline constexpr bool IsResetKind(EventKind k)
{
    return KindCode(k) >= 64;
}
inline constexpr bool IsMasterVolumeKind(EventKind k)
{
    return KindCode(k) >= 34 && KindCode(k) <= 36;
}

// ---- records ----------------------------------------------------------------------

#pragma pack(push, 1)
// One heap block: this header (laid out as the multimedia MIDIHDR, all zero but
// data and length) directly followed by the message bytes, F0 first, F7 last.
struct SysExBlock {
    std::uint8_t* data;    // the first message byte, right behind the header
    std::uint32_t length;  // message bytes, F0 and F7 included
    std::uint32_t bytesRecorded;
    std::uint64_t user;
    std::uint32_t flags;
    std::uint64_t next;
    std::uint64_t reserved;
    std::uint32_t offset;
    std::uint64_t reservedWords[8];
};
#pragma pack(pop)
static_assert(sizeof(SysExBlock) == 112);
static_assert(offsetof(SysExBlock, length) == 8 && offsetof(SysExBlock, bytesRecorded) == 12);
static_assert(offsetof(SysExBlock, user) == 16 && offsetof(SysExBlock, flags) == 24);
static_assert(offsetof(SysExBlock, next) == 28 && offsetof(SysExBlock, reserved) == 36);
static_assert(offsetof(SysExBlock, offset) == 44 && offsetof(SysExBlock, reservedWords) == 48);

#pragma pack(push, 1)
// One timed event. All zero when new. Moved by copying its 14 bytes: ownership
// of the SysEx block moves with them, so a source is never used after a move.
struct SeqEvent {
    std::int32_t timeMs;  // ms from the song start; -1 in a list's end marker
    union {
        std::uint32_t message;  // kinds below 32: status | data1 << 8 | data2 << 16
        SysExBlock* sysEx;      // kinds 32 and up: owned, freed with free()
    };
    std::uint8_t port;  // 0 when the track named no port
    EventKind kind;

    void SetShortMessage(std::uint32_t packed);  // frees an owned block, classifies
    // Frees an owned block, copies the bytes (behind an F0 when prependF0) and
    // classifies them; if the block cannot be allocated the event becomes None.
    void SetSysEx(const std::uint8_t* bytes, std::uint32_t length, bool prependF0);
    void SetNone();  // frees an owned block; message 0, kind None
    void Destroy();  // frees an owned block; all fields zero
};
#pragma pack(pop)
static_assert(sizeof(SeqEvent) == 14);
static_assert(offsetof(SeqEvent, message) == 4 && offsetof(SeqEvent, sysEx) == 4);
static_assert(offsetof(SeqEvent, port) == 12 && offsetof(SeqEvent, kind) == 13);
static_assert(std::is_trivially_copyable_v<SeqEvent>);

// The pattern classifier over a whole message starting F0; bytes compared as they are.
EventKind ClassifySysEx(const std::uint8_t* bytes, std::uint32_t length);
// A variable-length quantity of at most 4 bytes and never more than limit (>= 1)
// bytes: returns the byte count 1-4, or 0 on failure (value then meaningless).
std::uint32_t ReadVarLen(const std::uint8_t* bytes, std::uint32_t* value, std::uint32_t limit);
// Fills event from the bytes behind a delta time (never a meta event); returns
// the bytes the event occupies. Sets message or sysEx and kind only.
std::uint32_t ParseTrackEvent(const std::uint8_t* bytes, SeqEvent* event, std::uint8_t* runningStatus);

struct TempoPoint {
    std::uint32_t tempo;  // microseconds per quarter note from tick on
    std::uint32_t tick;
    double elapsed;  // sum of ticks x tempo over earlier segments
};

struct TrackCursor {
    const std::uint8_t* data;    // track data in the caller's file buffer
    std::uint32_t length;        // usable bytes, ends at an event boundary; 0 = no chunk
    std::uint32_t pos;           // merge read position
    std::uint32_t tick;          // merge: ticks up to the event at pos
    std::int32_t pending;        // merge: the delta at pos was already added
    std::uint8_t runningStatus;  // merge: 0 = none
    std::uint8_t port;           // merge: last port meta event, FF = none yet
    std::uint32_t textEnd;       // loader: behind the last text meta event (FF 01-0F); 0 = none
};

// ---- what the merge leaves out -------------------------------------------------
// The merge records each cut as it makes it, for hosts that tell their users;
// the plug-in itself never looks.
enum class CutKind : std::uint8_t {
    DamagedTrack = 1,  // the loader ended a track before a byte it cannot read
    SilenceCut = 2,    // a minute with no note sounding ends the song
    TrailingTrim = 3,  // events after the last one that sounds or shows
    ClockEnd = 4,      // the clock wrapped, stepped back or ran out: no later time exists
    ListBound = 5,     // more events than the pre-scan counted
};

struct SongCut {
    CutKind kind;
    std::int32_t track;         // the track of the first event not played; -1 when not known
    std::uint32_t fileOffset;   // of that event (DamagedTrack: of the byte that cannot be read)
    std::uint8_t byte;          // DamagedTrack: that byte
    std::int32_t timeMs;        // song time of the cut
    std::uint32_t eventsLost;   // events (not meta events) that will not play; DamagedTrack: 0
    std::uint32_t notesLost;    // note-ons among them; DamagedTrack: 0, its bytes were never read
    std::uint32_t bytesUnread;  // DamagedTrack: from the cut to the end of the track's chunk
};

// ---- the loop a game song marks ------------------------------------------------------
// How the song marks its loop; when it marks it in several ways, the lowest
// code here wins.
enum class LoopConvention : std::uint8_t {
    None = 0,
    Markers = 1,     // marker events "loopStart" and "loopEnd"
    Cc110Cc111 = 2,  // controller 110 starts the loop, 111 ends it
    Emidi = 3,       // controllers 116 and 117, as EMIDI and XMI mark the global loop
    Cc111 = 4,       // controller 111 alone starts it; the song's end ends it
};
inline constexpr std::uint8_t kLoopBeginController = 110;
inline constexpr std::uint8_t kLoopStartController = 111;  // also the pair's end
inline constexpr std::uint8_t kEmidiLoopStartController = 116;
inline constexpr std::uint8_t kEmidiLoopEndController = 117;

// The loop body: events startIndex up to endIndex (exclusive) of the merged
// list, song time startMs up to endMs. An end the song does not mark is its
// end; a body shorter than half a second is no loop.
struct SongLoop {
    LoopConvention convention = LoopConvention::None;
    std::int32_t startMs = -1;
    std::int32_t endMs = -1;
    std::int32_t startIndex = -1;  // the first event at startMs or later
    std::int32_t endIndex = -1;    // the first event at endMs or later; eventCount when none
};

// One Standard MIDI File: Load, then MergeTracks, then read events.
class SmfSequence {
public:
    SmfSequence();
    ~SmfSequence();
    SmfSequence(const SmfSequence&) = delete;
    SmfSequence& operator=(const SmfSequence&) = delete;

    // Finds the SMF (bare, RIFF or behind 128 bytes), checks the header and
    // pre-scans the tracks. False from the container or header checks leaves
    // the sequence unchanged; a failure after them (no memory, too many
    // events) leaves it without a file, as ResetFile does. The buffer must
    // stay valid until MergeTracks has returned.
    bool Load(const std::uint8_t* bytes, std::uint32_t size);
    void AddTempoPoint(std::uint32_t tempo, std::uint32_t tick);
    void FinishTempoMap();
    std::int32_t TimeAtTick(std::uint32_t tick);  // ms; moves the tempo cursor
    // Merges the loaded tracks into events, with the record of what it cuts.
    // Releases an earlier list first, so no ResetEvents is needed before it.
    // False when nothing is loaded, or when memory runs out for the list or
    // the queue of waiting tracks: the tracks are then left unread, and a
    // later merge may still succeed. A merge that succeeds consumes the cursors.
    bool MergeTracks(MergeExtent extent = MergeExtent::SongLength, LoopSearch search = LoopSearch::Skip);
    void ResetFile();    // forgets file, tracks and tempo map
    void ResetEvents();  // destroys the merged list and its cut record

    std::int32_t tempoCapacity = 0;
    std::int32_t tempoCount = 0;
    TempoPoint* tempoPoints = nullptr;  // owned; ticks strictly rise outside Load
    std::int32_t tempoCursor = 0;
    std::uint32_t lastLookupTick = 0;
    double timeScale = 0.0;                  // 1 / (division x 1000)
    TrackCursor* tracks = nullptr;           // owned, trackCount entries
    const std::uint8_t* fileData = nullptr;  // not owned
    std::uint32_t fileSize = 0;
    std::int32_t scannedEvents = 0;  // upper bound of merged events
    std::int32_t trackCount = 0;
    std::uint16_t division = 0;  // ticks per quarter note
    std::uint16_t format = 0xFF;
    SeqEvent* events = nullptr;   // owned, scannedEvents + 1 entries
    std::int32_t eventCount = 0;  // end marker excluded
    std::int32_t loopIndex = -1;
    std::int32_t loopTimeMs = -1;
    SongLoop loop;                     // the marked loop under every convention; LoopSearch::Find only
    std::int32_t endTimeMs = 0;        // song length in ms
    std::int32_t lastEventTimeMs = 0;  // before the trailing trim
    // No earlier than any event of the file, past every cut of the merge:
    // where a renderer that plays the whole file ends at the latest.
    std::int32_t fileEndMs = 0;
    SongCut* cuts = nullptr;    // owned: the merge's cuts in the order made, null when none
    std::int32_t cutCount = 0;  // -1 when the record could not be kept (no memory)
};

// The first track's name (FF 03), the song's title as players show it, with
// the padding editors leave trimmed: its bytes as stored (any code page),
// cut to capacity, into title. Returns the bytes written; 0 when there is none.
std::uint32_t FindSongTitle(const SmfSequence& seq, char* title, std::uint32_t capacity);
// The song's first copyright notice (FF 02), in whichever track it stands,
// trimmed as the title is, into copyright. Returns the bytes written.
std::uint32_t FindSongCopyright(const SmfSequence& seq, char* copyright, std::uint32_t capacity);
// The first track's text events (FF 01), the notes its author left on the
// song, each trimmed and one a line ("\n" between them). The text ends
// before the first line that does not fit whole, and a first line longer
// than capacity is cut. Returns the bytes written; 0 when there are none.
std::uint32_t FindSongText(const SmfSequence& seq, char* text, std::uint32_t capacity);

// ---- what a song holds beyond how it plays ---------------------------------------------
// For hosts that show a song's details; Open never reads them. Texts point
// into the file's bytes, valid while the buffer given to Load is.
struct TempoChange {
    std::uint32_t tick;
    std::int32_t timeMs;
    std::uint32_t microsPerQuarter;
};
struct TimeSignature {
    std::uint32_t tick;
    std::int32_t timeMs;
    std::int32_t track;
    std::uint8_t numerator;
    std::uint8_t denominatorPower;  // the denominator is 2 to this power
    std::uint8_t clocksPerClick;
    std::uint8_t thirtySecondsPerQuarter;
};
struct TrackName {
    std::int32_t track;
    const std::uint8_t* text;  // trimmed as the title is
    std::uint32_t length;
};
// A channel's change of program (or of bank under it) in the merged list.
struct ProgramUse {
    std::int32_t timeMs;
    std::uint8_t port;  // as the song names it
    std::uint8_t channel;
    std::uint8_t program;
    std::uint8_t bankMsb;  // 0 when never sent
    std::uint8_t bankLsb;
};
enum class LyricBreak : std::uint8_t { None = 0, Line = 1, Paragraph = 2, Header = 3 };
// Lyric events (FF 05) of every track when the song has any; else the text
// events (FF 01) of a karaoke file's track named "Words".
enum class LyricSource : std::uint8_t { None = 0, LyricEvents = 1, KaraokeWords = 2 };
struct Syllable {
    std::uint32_t tick;
    std::int32_t timeMs;
    std::int32_t track;
    LyricBreak breakBefore;
    const std::uint8_t* text;  // its marks taken off
    std::uint32_t length;
};

// Each list in song order, malloc'd and owned.
struct SongDetailLists {
    TempoChange* tempoChanges = nullptr;
    std::int32_t tempoChangeCount = 0;
    TimeSignature* timeSignatures = nullptr;
    std::int32_t timeSignatureCount = 0;
    TrackName* trackNames = nullptr;
    std::int32_t trackNameCount = 0;
    ProgramUse* programs = nullptr;
    std::int32_t programCount = 0;
    Syllable* lyrics = nullptr;
    std::int32_t lyricCount = 0;
    LyricSource lyricSource = LyricSource::None;
    std::uint32_t noteCount = 0;  // sounding note-ons of the merged list
};
// From a merged sequence. False, with nothing held, when memory runs out.
bool GatherSongDetails(const SmfSequence& seq, SongDetailLists& out);
void FreeSongDetails(SongDetailLists& lists);

}  // namespace velmidi::sequence
