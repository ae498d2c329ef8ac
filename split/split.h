#pragma once
// Open's work: from the host's file to a decoder, by the direct path or by
// splitting the song into per-port files played by renderers of their own.

#include <cstddef>
#include <cstdint>

#include "mox/mox.h"
#include "platform/platform.h"
#include "renderer/renderer.h"
#include "sequence/sequence.h"

namespace velmidi::split {

using mox::kPortCount;  // ports 8 and up count as port 0
using renderer::PortMode;
inline constexpr std::uint32_t kNoNote = 0xFFFFFFFFu;  // no sounding note
inline constexpr int kTempNameAttempts = 8;            // fresh names tried when one exists

enum class SysExMaker : std::uint8_t { Other = 0, Roland = 1, Yamaha = 2 };

// ---- the port census -------------------------------------------------------------------
struct PortSlot {
    sequence::SeqEvent** events = nullptr;  // the port's list (split path); owned, the events are not
    // The census's count of the song's events that go to this slot: the
    // port's own, or in one-renderer mode every event in slot 0 and none in the others.
    std::int32_t eventCount = 0;
    std::int32_t listCount = 0;           // split path: entries of the list, with port resets and copies
    std::int32_t filled = 0;              // entries stored so far
    std::uint32_t firstNoteMs = kNoNote;  // the port's first sounding note
    bool used = false;                    // the census counted an event on this port (in either mode)
};

struct PortCensus {
    PortSlot slots[kPortCount];
    std::uint32_t firstNoteMs = kNoNote;  // the song's first sounding note
    std::int32_t firstNotePort = -1;      // its port; -1 = none
    bool resetBeforeFirstNote = false;    // a reset or mode message precedes the first NoteOn
    SysExMaker sysExMaker = SysExMaker::Other;
    std::int32_t usedPortCount = 0;  // forced to 1 in single mode
    // Ports 8-255 the song uses, one bit each (port p: bit p % 64 of word p / 64).
    // Their events are counted, written and played as port 0's, so the census
    // keeps which ones were folded for the user to hear of.
    std::uint64_t foldedPorts[4] = {};
};

inline int PortIndex(std::uint8_t port)
{
    return port < kPortCount ? port : 0;
}
// One pass over the merged list. In mode 1 (one renderer) only the counts
// move: slot 0 counts every event, the other slots none, and usedPortCount is
// 1; each port keeps its used flag and its first note.
PortCensus TakePortCensus(const sequence::SeqEvent* events, std::int32_t eventCount, PortMode mode);
bool TakesDirectPath(const PortCensus& census, PortMode mode);
inline bool IsFoldedPort(const PortCensus& census, int port)
{
    return port >= kPortCount && port < 256 && (census.foldedPorts[port / 64] >> (port % 64) & 1) != 0;
}
bool HasFoldedPorts(const PortCensus& census);
// "ports 8 and 9 are played on port 0's channels" into line (kReportUnits);
// false, with line empty, when no port was folded.
bool DescribeFoldedPorts(const PortCensus& census, char16_t* line);
// endTimeMs, read as unsigned, in 100-ns units.
inline std::uint64_t SongDuration(std::int32_t endTimeMs)
{
    return std::uint64_t{static_cast<std::uint32_t>(endTimeMs)} * 10000u;
}

// ---- a looped song ----------------------------------------------------------------------
// Song times of a looped song: the fade from the end of the last pass to the end.
struct LoopTimes {
    std::int32_t fadeStartMs = 0;
    std::int32_t endMs = 0;  // the song's length with every pass and the fade
};
// False, times untouched, when the song plays as written: no loop asked for,
// none marked, or one too long for the clock.
bool LoopPlan(const sequence::SmfSequence& seq, const renderer::RenderSettings& settings, LoopTimes& times);
// The merged song with its loop written out, each event a copy it owns.
struct UnrolledSong {
    sequence::SeqEvent* events = nullptr;  // owned, count entries, no end marker
    std::int32_t count = 0;
};
// False, with nothing held, when memory runs out.
bool UnrollLoop(const sequence::SmfSequence& seq, const LoopTimes& times, UnrolledSong& out);
void FreeUnrolledSong(UnrolledSong& song);

// ---- Open --------------------------------------------------------------------------------
// Reads the settings snapshot from store, loads and merges the file, takes the
// port census and launches the renderers. Returns a decoder with one
// reference whose Select(1) gives a SoundInfo, or null.
// What goes wrong on the way is told through diagnostics (null: the platform's debug output).
mox::IMoxDecoder* CreateDecoder(const mox::SoundInfo* requested, mox::IMoxConfig* store, mox::IMoxFile* file,
                                const renderer::Diagnostics* diagnostics = nullptr);

// Everything Open knows once the song is merged and counted.
struct OpenContext {
    const renderer::RenderSettings* settings;  // the snapshot as read
    const mox::SoundInfo* requested;
    PortMode mode;                     // resolved
    const sequence::SeqEvent* events;  // the merged list
    std::int32_t eventCount;
    std::uint64_t duration;                              // 100-ns units
    const renderer::Diagnostics* diagnostics = nullptr;  // null: the platform's debug output
    renderer::OpenReport* report = nullptr;              // the decoder's report, when one is kept
};

// ---- what a host learns -------------------------------------------------------------
// The song part of a description or report: the merged song, its census per
// port as a split song counts it, and the path Open takes; opened is the
// census in the resolved mode.
void DescribeMergedSong(const sequence::SmfSequence& seq, const renderer::RenderSettings& settings,
                        PortMode mode, const PortCensus& opened, mox::SongSummary& out);
// The song's copyright notice and text, for tags.
void DescribeSongTexts(const sequence::SmfSequence& seq, mox::SongTextsRecord& out);
// The merge's cuts as records, up to capacity; returns how many were written.
std::int32_t CopyCuts(const sequence::SmfSequence& seq, mox::CutRecord* cuts, std::int32_t capacity);
// The module's description: load and merge as Open does, no renderer
// started; the line on ports folded onto port 0 is told as Open tells it.
mox::MoxStatus DescribeSong(const renderer::RenderSettings& settings, const void* bytes, std::uint32_t size,
                            mox::SongDescription* out, mox::CutRecord* cuts, std::int32_t capacity,
                            const renderer::Diagnostics& diagnostics);
// The module's details of a song: tempo map, time signatures, track names,
// program changes, note count and words, each list into the host's buffer
// up to its capacity, with the full counts in out.
mox::MoxStatus DescribeSongDetails(const void* bytes, std::uint32_t size, mox::SongDetails* out,
                                   const mox::SongDetailsRoom* room);
// One line to the host about this Open.
void ReportOpen(const OpenContext& context, mox::DiagnosticKind kind, std::int32_t port,
                const char16_t* line);

// One renderer on the song's own file; holds one reference on file. Null on failure.
renderer::DecoderBase* OpenDirect(const OpenContext& context, const PortCensus& census, mox::IMoxFile* file);

// ---- the split path ------------------------------------------------------------------
// The events made for other ports (port resets and copies), one block of records.
struct CreatedEvents {
    sequence::SeqEvent* records = nullptr;  // owned; each record owns its SysEx block
    std::int32_t count = 0;
    std::int32_t capacity = 0;
};
void FreeCreatedEvents(CreatedEvents& created);
void FreePortLists(PortCensus& census);  // the slot arrays, not the events
// Fills every used slot's list: port resets, the port's events, copies of reset
// and master-volume messages. False (lists freed) when memory runs out.
bool BuildPortLists(const sequence::SeqEvent* events, std::int32_t eventCount, PortMode mode,
                    PortCensus& census, CreatedEvents& created);
// With skipSilence, each port's first note becomes its distance from the song's.
void ApplySilenceOffsets(PortCensus& census, std::int32_t skipSilence);

// The temporary folder without its trailing separator; false when there is
// none, or when it is too long to hold a whole per-port name.
bool TemporaryFolder(char16_t* folder, std::uint32_t units);
// folder + separator + "velmidi_" + counter high, low (8 hex digits each) + slot (2) + ".mid";
// false when the name had to be cut to units - 1.
bool FormatTempFileName(char16_t* name, std::uint32_t units, const char16_t* folder, std::uint64_t counter,
                        int slot);

// The split song before any renderer starts: where its files go, and the
// events made for other ports (the slot lists live in the census).
struct SplitPlan {
    char16_t folder[renderer::kPathUnits] = {};
    CreatedEvents created;
};
// Temporary folder, lists and silence offsets. False (nothing held) when there
// is no temporary folder or memory runs out.
bool PlanSplit(const OpenContext& context, PortCensus& census, SplitPlan& plan);
void FreeSplitPlan(PortCensus& census, SplitPlan& plan);
// Writes slot's list to a new temporary file named into name (kPathUnits);
// false, with name empty, when the slot has no list or its file could not be
// written whole.
bool WritePortFile(const OpenContext& context, const PortCensus& census, const SplitPlan& plan, int slot,
                   char16_t* name, platform::Handle* lock = nullptr);

// Writes one port's list by WritePortSmf under a fresh name, trying the next
// name while one exists; an existing file is never touched. counter gives the
// number in each name tried (tests pass their own). lock, when given,
// receives the file's kept lock (WriteNewLockedFile).
using CounterSource = std::uint64_t (*)();
// errorCode, when given, receives the system's code of a failed write (0 otherwise).
bool WriteTempPortFile(const char16_t* folder, int slot, sequence::SeqEvent* const* events,
                       std::int32_t count, bool writePortChanges, char16_t* name,
                       CounterSource counter = platform::PerfCounter, platform::Handle* lock = nullptr,
                       std::uint32_t* errorCode = nullptr);
// True for a file name (no folder) of exactly the temporary files' pattern.
bool IsTempFileName(const char16_t* name);
// Deletes the temporary files in folder that a host which died has left:
// those of our exact name pattern whose lock nobody holds.
void RemoveAbandonedTempFiles(const char16_t* folder);

// Launches one renderer per file and gathers them. Null, with nothing left
// behind, when none started, when their formats disagree, or when there is
// no temporary folder or memory runs out.
renderer::DecoderBase* OpenSplit(const OpenContext& context, PortCensus& census);
// Owns the launched decoders from here on, null slots allowed. Null when
// there is none, or when their formats disagree (all released then).
renderer::DecoderBase* AssembleDecoders(renderer::VelmidiSinglePortDecoder* const* portDecoders,
                                        std::int32_t usedPortCount, std::uint64_t duration,
                                        std::uint32_t startOffsetMs,
                                        const renderer::Diagnostics* diagnostics = nullptr);

// ---- the per-port SMF writer -----------------------------------------------------------
// A growable byte buffer, written only at its end: the writer never goes
// back, so the next byte always goes to length.
struct SmfByteBuffer {
    std::uint64_t length = 0;  // bytes written
    std::uint64_t capacity = 0;
    std::uint8_t* data = nullptr;  // malloc'd
    bool failed = false;           // a growth failed; the content is incomplete
};
inline constexpr std::uint64_t kSmfBufferStart = 1024;
bool SmfBufferInit(SmfByteBuffer& buffer);  // capacity 1024
void SmfBufferFree(SmfByteBuffer& buffer);
void SmfBufferAppend(SmfByteBuffer& buffer, const void* bytes, std::uint64_t n);
// Appends value as a MIDI variable-length quantity; returns its byte count 1-4.
std::uint32_t AppendVarLen(SmfByteBuffer& buffer, std::uint32_t value);
// A format-0 file, 19.2 ticks per ms, port-prefix events when asked, 1500 ms tail.
bool BuildPortSmf(sequence::SeqEvent* const* events, std::int32_t count, bool writePortChanges,
                  SmfByteBuffer& buffer);
// The one writer of a per-port file: builds the bytes and creates path. An
// existing file is left untouched (Exists); a file that could not be written
// whole is removed again (Failed), and errorCode, when given, receives the
// system's code of the failure itself, not of that removal.
platform::NewFileResult WritePortSmf(const char16_t* path, sequence::SeqEvent* const* events,
                                     bool writePortChanges, std::int32_t count,
                                     platform::Handle* lock = nullptr, std::uint32_t* errorCode = nullptr);

}  // namespace velmidi::split
