#pragma once
// The bridge to renderer processes: the settings snapshot they are started
// with, the shared-memory protocol, the link with its watchdog, and the two
// decoders the host pulls PCM from.

#include <cstddef>
#include <cstdint>

#include "common/text16.h"
#include "mox/mox.h"
#include "mox/velmidi.h"
#include "platform/platform.h"
#include "renderer/renderer_protocol.h"

namespace velmidi::renderer {

inline constexpr std::uint32_t kCommandLineUnits = 1024;
inline constexpr std::uint32_t kAnswerTimeoutMs = 5000;  // then the prompt offers to terminate
inline constexpr std::uint32_t kMixMaxFrames = 2048;     // frames per piece; the mix serves any count
inline constexpr std::uint32_t kPromptStyle =
    platform::kMbYesNo | platform::kMbIconQuestion | platform::kMbTaskModal | platform::kMbTopmost;
inline constexpr char16_t kPromptCaption[] = u"velmidi.mox";

inline constexpr std::uint32_t kReportUnits = 1024;  // one diagnostic line
// WaitRenderer's results: the indexes of its wait set.
inline constexpr std::uint32_t kRendererEnded = 0;  // the process handle
inline constexpr std::uint32_t kAnswerReady = 1;    // the answer event

// ---- reports to the host -----------------------------------------------------------
// What the decoder that Open hands out tells a host that asks: the song as
// Open found it, and each port's fate, kept up to date by the links as they
// play. Owned by that decoder.
struct OpenReport {
    OpenReport();
    ~OpenReport();
    OpenReport(const OpenReport&) = delete;
    OpenReport& operator=(const OpenReport&) = delete;

    mox::DecoderReport report;
    mox::CutRecord* cuts = nullptr;  // owned, report.song.cutCount records
};

// Where the plug-in tells its host why a song plays incomplete or not at all:
// the host's sink when it offered one (a reference held for as long as this
// lives), else the platform's debug output, with the plug-in's name in front.
// With a report attached, a port's failure and the end of its stream are
// kept there as well.
class Diagnostics {
public:
    Diagnostics() = default;
    explicit Diagnostics(mox::IVelmidiDiagnostics* sink);  // takes a reference of its own
    Diagnostics(const Diagnostics& other);
    Diagnostics& operator=(const Diagnostics& other);
    ~Diagnostics();
    // line: one plain line, no break; port -1 when it is about the whole song.
    void Report(mox::DiagnosticKind kind, std::int32_t port, const char16_t* line) const;
    void AttachReport(OpenReport* report) { report_ = report; }  // not owned
    // The port's stream (-1: the song's one stream) ended at songMs; the first end counts.
    void NoteStreamEnd(std::int32_t port, std::int32_t songMs) const;
    void NoteStreamRestart(std::int32_t port) const;  // a Seek started it again

private:
    mox::IVelmidiDiagnostics* sink_ = nullptr;
    OpenReport* report_ = nullptr;
};
// A report line's builder over line (kReportUnits), emptied first.
common::Text16Builder NewReportText(char16_t* line);

// ---- the settings snapshot taken at each Open -----------------------------------
struct RenderSettings {
    char16_t rendererPath[kPathUnits];  // TimidiCPPath
    std::int32_t multiportMode;         // -1, 0 or 1
    std::int32_t skipSilence;           // 0 or 1
    std::int32_t sampleRate;            // 44100, 48000, -44100 or -48000
    std::int32_t loopCount;             // LoopCount: 0 plays the song as written, else passes of its loop
    std::int32_t loopFadeMs;            // LoopFadeMs: the fade after the last pass, 0 = none
};
inline constexpr std::int32_t kMaxLoopCount = 99;
inline constexpr std::int32_t kMaxLoopFadeMs = 60000;
RenderSettings ReadRenderSettings(mox::IMoxConfig* store);  // validated; never fails
// How Open plays a song, once the MultiportMode setting (-1 leaves it to the renderer's name) is resolved.
enum class PortMode : std::int32_t { SplitPerPort = 0, OneRenderer = 1 };
PortMode ResolveMultiportMode(const RenderSettings& settings);
// True when the name after the path's last separator is TimidiS4.exe, in any case.
bool IsTimidiS4Path(const char16_t* path);

// ---- the protocol (its shared part: renderer/renderer_protocol.h) ----------------------
RendererKind RendererKindOf(const char16_t* rendererPath);
// "velmidi_" + process id, thread id, counter high and low, 8 hex digits each.
void FormatLinkName(char16_t* name, std::size_t units);
// The three object names: prefix "TimidiCP_Open", "TimidiCP_Close" or
// "TimidiCP_Memory" followed by the link name.
void FormatObjectName(char16_t* name, std::size_t units, const char16_t* prefix, const char16_t* linkName);
// True for the name of one of those objects (no folder) whose link belongs
// to a process that has ended: a host killed before it could forget its names.
bool IsAbandonedObjectName(const char16_t* name);
// Removes every such name: run before a song's renderers start.
void RemoveAbandonedObjects();
// The renderer's command line as one text (what Windows is given).
void FormatCommandLine(char16_t* line, std::size_t units, RendererKind kind, const char16_t* rendererPath,
                       const char16_t* songPath, std::uint32_t processId, const char16_t* linkName);

// ---- the link ------------------------------------------------------------------------
// The renderer process as SpawnHidden started it, with both handles held.
struct RendererProcess {
    platform::UniqueHandle process;
    platform::UniqueHandle thread;  // null where the system has no primary-thread object
    std::uint32_t processId = 0;
    std::uint32_t threadId = 0;
};

// The connection to one renderer process; part of each single-port decoder.
// Its handles are held, each closed where Shutdown closes it.
struct RendererLink {
    char16_t rendererPath[kPathUnits] = {};     // emptied by Shutdown
    char16_t songPath[kPathUnits] = {};         // set by the first successful Launch, never cleared
    RendererProcess processInfo;                // empty when no renderer runs
    platform::UniqueHandle answerEvent;         // "TimidiCP_Open..."; ours
    platform::UniqueHandle requestEvent;        // "TimidiCP_Close..."; the renderer's
    platform::UniqueHandle mappingHandle;       // "TimidiCP_Memory..."
    SharedBlock* sharedBlock = nullptr;         // the mapped view
    const std::uint8_t* blockCursor = nullptr;  // next undelivered byte of the current block
    std::uint32_t blockRemaining = 0;
    std::uint64_t positionFrames = 0;    // from the start of the song
    std::uint32_t startOffsetMs = 0;     // the first sounding note, 0 when none
    std::uint32_t silenceBytesLeft = 0;  // leading silence still owed
    std::int32_t skipSilence = 0;
    std::size_t viewSize = 0;                // bytes mapped at sharedBlock
    char16_t linkName[kLinkNameUnits] = {};  // names to forget at Shutdown
    std::int32_t port = -1;                  // the split song's port it plays; -1 the whole song
    Diagnostics diagnostics;                 // where failures are told
    bool endReported = false;                // a renderer that ended early is told once
    // Song time at position 0 of this link's stream: the song's first note
    // when a split song skips its silence, else 0.
    std::uint32_t songOffsetMs = 0;
    // Set when the renderer offered our extension at its start-up: its record
    // in the view, checked to fit. Answers are then numbered.
    ExtensionRecord* extension = nullptr;
    std::uint32_t requestSerial = 0;  // the number of the last request handed over
    // How long a renderer gets to answer before the prompt comes up. Always
    // kAnswerTimeoutMs in the product; a test that waits for the prompt sets
    // a shorter one before the launch.
    std::uint32_t answerTimeoutMs = kAnswerTimeoutMs;

    // Starts the renderer on songFile and settles the format into info. 1 on
    // success; 0 with the link closed. startMs all ones = no sounding note.
    std::uint32_t Launch(const RenderSettings& settings, const mox::SoundInfo* requested,
                         const char16_t* songFile, std::uint32_t startMs, mox::SoundInfo& info);
    // Launch in its two halves, so that several renderers can start at once
    // and be waited for afterwards. Start opens the answer event and starts
    // the process; Collect waits for its start-up answer, settles the format
    // and the start position. Each returns 1, or 0 with the link closed;
    // Collect on a link that Start did not leave running returns 0.
    std::uint32_t Start(const RenderSettings& settings, const char16_t* songFile);
    std::uint32_t Collect(const RenderSettings& settings, const mox::SoundInfo* requested,
                          const char16_t* songFile, std::uint32_t startMs, mox::SoundInfo& info);
    void Shutdown();  // from any state to closed
    // Waits on the renderer's process handle and, while the link has one, its
    // answer event, and returns the index in that pair of the handle that is
    // ready: kRendererEnded (also after a termination from the prompt) or
    // kAnswerReady. Any other value is a failed wait, as the platform gave it;
    // never the timeout.
    std::uint32_t WaitRenderer();
    // Tells the host that the renderer failed: "port N: " (on a split song),
    // then what, of the renderer with its path and process id. kind is
    // OpenFailed when the cause lies outside the renderer (its named objects
    // cannot be made), where another renderer would fail alike.
    void ReportFailure(const char16_t* what,
                       mox::DiagnosticKind kind = mox::DiagnosticKind::RendererLost) const;
};

// ---- the fade of a looped song -----------------------------------------------------------
// Song times in ms, turned into frames at the stream's rate; positions are
// the stream's own frame count, which counts song time from 0.
struct LoopFade {
    bool on = false;
    std::uint32_t startMs = 0;  // the end of the last pass: the gain falls from here
    std::uint32_t endMs = 0;    // the stream ends here, its last frame silent
    // How many of frames from position the stream still has.
    std::uint32_t FramesLeft(std::uint64_t position, std::uint32_t frames, std::uint32_t sampleRate) const;
    // Scales stereo frames from position in place: 16 or 24-bit integers, or mox::kFloat64Bits for doubles.
    void Apply(void* buffer, std::int32_t bitsPerSample, std::uint64_t position, std::uint32_t frames,
               std::uint32_t sampleRate) const;
};

// ---- decoders -----------------------------------------------------------------------------
// What both decoders answer beside IMoxDecoder: velmidi's report, for the
// one that Open handed out and gave a report to, and the exact seek.
class DecoderBase : public mox::ZuMoxUnknownImpl<mox::IMoxDecoder>,
                    public mox::IVelmidiDecoderReport,
                    public mox::IVelmidiExactSeek {
public:
    ~DecoderBase() override;  // deletes the report, after the derived decoder has stopped its renderers

    mox::MoxStatus QueryInterface(const mox::MoxGuid* iid, void** out) noexcept override;
    std::uint32_t AddRef() noexcept override { return ZuMoxUnknownImpl::AddRef(); }
    std::uint32_t Release() noexcept override { return ZuMoxUnknownImpl::Release(); }
    mox::MoxStatus GetReport(mox::DecoderReport* out, mox::CutRecord* cuts,
                             std::int32_t capacity) noexcept override;

    void TakeReport(OpenReport* report) { report_ = report; }  // owned from here on

    // A looped song's fade, set by Open on the decoder the host receives only.
    LoopFade fade;

private:
    OpenReport* report_ = nullptr;
};

// Drives one renderer. Made with count 1; the maker Launches it and deletes it
// directly if that fails.
class VelmidiSinglePortDecoder : public DecoderBase {
public:
    VelmidiSinglePortDecoder();
    ~VelmidiSinglePortDecoder() override;  // Shutdown; release hostFile or delete songPath

    std::uint32_t Launch(const RenderSettings& settings, const mox::SoundInfo* requested,
                         const char16_t* songFile, std::uint32_t startMs)
    {
        return link.Launch(settings, requested, songFile, startMs, info);
    }
    // The two halves of Launch (RendererLink::Start and Collect).
    std::uint32_t StartLaunch(const RenderSettings& settings, const char16_t* songFile)
    {
        return link.Start(settings, songFile);
    }
    std::uint32_t CollectLaunch(const RenderSettings& settings, const mox::SoundInfo* requested,
                                const char16_t* songFile, std::uint32_t startMs)
    {
        return link.Collect(settings, requested, songFile, startMs, info);
    }

    std::uint32_t Select(std::uint32_t songIndex, const mox::SoundInfo** outInfo, void* extra1,
                         std::uint32_t extra2) noexcept override;
    std::uint32_t Render(void* buffer, std::uint32_t frames) noexcept override;
    std::uint64_t Seek(std::uint64_t target, std::uint32_t extra) noexcept override;
    std::int32_t Reserved(void* arg1, void* arg2) noexcept override;
    mox::MoxStatus MoveTo(std::uint64_t target, std::uint64_t* reached) noexcept override;

    // True when the renderer offered our extension: it can move to any frame.
    bool CanSeekExactly() const { return link.extension != nullptr; }
    // The position a fresh stream starts from: the first note when the
    // silence before it is skipped, else 0.
    std::uint64_t StreamStart() const;
    // Moves the stream to target in either direction through the renderer's
    // seek, and returns the position reached: target, the stream's start for
    // a target before it, or the song's end for one past it. Only when
    // CanSeekExactly().
    std::uint64_t SeekExactly(std::uint64_t target);

    mox::SoundInfo info;
    mox::IMoxFile* hostFile = nullptr;  // direct path: one reference held
    RendererLink link;
    // Split path: the lock on songPath's file, kept while the decoder lives so
    // that no other host's Open takes the file for abandoned (POSIX).
    platform::UniqueHandle songFileLock;
};

// Mixes up to eight single-port decoders into 64-bit float stereo. It keeps
// the stream position itself: the ports end at different times, and a port
// that has ended knows nothing of the stream that goes on without it.
class VelmidiMultiPortDecoder : public DecoderBase {
public:
    VelmidiMultiPortDecoder();
    ~VelmidiMultiPortDecoder() override;  // releases every sub-decoder once

    std::uint32_t Select(std::uint32_t songIndex, const mox::SoundInfo** outInfo, void* extra1,
                         std::uint32_t extra2) noexcept override;
    std::uint32_t Render(void* buffer, std::uint32_t frames) noexcept override;
    std::uint64_t Seek(std::uint64_t target, std::uint32_t extra) noexcept override;
    std::int32_t Reserved(void* arg1, void* arg2) noexcept override;
    mox::MoxStatus MoveTo(std::uint64_t target, std::uint64_t* reached) noexcept override;

    mox::SoundInfo info;
    mox::IMoxDecoder* subDecoders[kPortCount] = {};  // slot k = port k; one reference each
    // Room for kMixMaxFrames frames of 24-bit stereo, the widest a renderer sends.
    alignas(16) std::uint8_t mixScratch[kMixMaxFrames * 2 * 3];
    std::uint8_t portBits[kPortCount] = {};  // slot k's sample width, 16 or 24; 0 = not mixed
    bool portBitsRead = false;               // portBits taken from the ports, at the first Render
    std::uint32_t startOffsetMs = 0;
    // Frames handed out since the ports last started, counted as the ports
    // count them; the stream position adds the skipped lead-in.
    std::uint64_t streamFrames = 0;
};

}  // namespace velmidi::renderer
