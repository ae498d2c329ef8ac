// Starting a renderer for one song, settling its format and start position,
// and closing everything again.
#include <cstring>

#include "renderer/link_internal.h"

namespace velmidi::renderer {

namespace {

constexpr std::uint32_t kNoStartNote = 0xFFFFFFFFu;

// Starts the renderer hidden. Windows takes the command line as it stands;
// POSIX takes the same arguments as a vector.
bool StartRenderer(RendererLink& link, const char16_t* songFile)
{
    const RendererKind kind = RendererKindOf(link.rendererPath);
    const std::uint32_t processId = platform::CurrentProcessId();
    char16_t commandLine[kCommandLineUnits] = {};
    FormatCommandLine(commandLine, kCommandLineUnits, kind, link.rendererPath, songFile, processId,
                      link.linkName);
    char16_t processIdText[16] = {};
    NewText(processIdText, 16).AppendDecimal(static_cast<std::int32_t>(processId));
    const char16_t* argv[6];
    int argc = 0;
    argv[argc++] = link.rendererPath;
    if (kind == RendererKind::TimidiS4) argv[argc++] = u"/c";
    argv[argc++] = songFile;
    argv[argc++] = u"";
    argv[argc++] = processIdText;
    argv[argc++] = link.linkName;
    platform::ProcessInfo started{};
    const bool spawned = platform::SpawnHidden(link.rendererPath, commandLine, argv, argc, &started);
    link.processInfo.process.Reset(started.process);
    link.processInfo.thread.Reset(started.thread);
    link.processInfo.processId = started.processId;
    link.processInfo.threadId = started.threadId;
    return spawned && link.processInfo.process;
}

// The renderer's two objects, once it has said they exist. A view too small
// for the header is as good as none. failure receives the system's code of
// the first open or map that failed (0 when none did, or it was the view's size).
bool OpenRendererObjects(RendererLink& link, std::uint32_t& failure)
{
    failure = 0;
    char16_t name[kPathUnits] = {};
    FormatObjectName(name, kPathUnits, kRequestEventPrefix, link.linkName);
    link.requestEvent.Reset(platform::OpenEvent(name));
    if (!link.requestEvent) failure = platform::LastErrorCode();
    FormatObjectName(name, kPathUnits, kMappingPrefix, link.linkName);
    link.mappingHandle.Reset(platform::OpenMapping(name, link.processInfo.process.Get()));
    if (!link.mappingHandle && failure == 0) failure = platform::LastErrorCode();
    if (link.mappingHandle) {
        std::size_t size = 0;
        void* view = platform::MapView(link.mappingHandle.Get(), &size);
        if (view == nullptr && failure == 0) failure = platform::LastErrorCode();
        if (view != nullptr && size < sizeof(SharedBlock)) {
            platform::UnmapView(view, size);
            view = nullptr;
        }
        if (view != nullptr) {
            link.sharedBlock = static_cast<SharedBlock*>(view);
            link.viewSize = size;
        }
    }
    return link.requestEvent && link.mappingHandle && link.sharedBlock != nullptr;
}

// Reads the format the renderer answered into info; false when it is unusable.
bool ReadFormat(const SharedBlock& block, mox::SoundInfo& info)
{
    const std::uint32_t flags = ReadShared(block.formatFlags);
    info.sampleRate = ReadShared(block.sampleRate);
    info.channels = 2;  // the protocol carries stereo only
    info.bitsPerSample = (flags & kFormat16Bit) != 0 ? 16 : (flags & kFormat24Bit) != 0 ? 24 : 0;
    return info.sampleRate != 0 && info.bitsPerSample != 0;
}

// The format exchange: the rate asked for and both widths offered; the
// renderer must answer and be playing afterwards.
bool ExchangeFormat(RendererLink& link, const RenderSettings& settings, const mox::SoundInfo* requested)
{
    const std::uint32_t wish = requested != nullptr ? requested->sampleRate : 0;
    const RendererKind kind = RendererKindOf(link.rendererPath);
    WriteShared(link.sharedBlock->sampleRate, SampleRateToAsk(kind, settings.sampleRate, wish));
    WriteShared(link.sharedBlock->formatFlags, kFormatFlagsAsked);
    SendRequest(link);
    if (AwaitAnswer(link) != kAnswerReady) return false;
    return ReadShared(link.sharedBlock->command) == static_cast<std::int32_t>(RendererCommand::Play);
}

// A renderer that started but could not be brought to play may not be
// reachable to be told to stop, and another program than ours might never
// leave by itself: it is ended now, and seen gone before its handle is closed,
// so that nothing waits for it and nothing of it is left.
void EndFailedRenderer(RendererLink& link)
{
    const platform::Handle process = link.processInfo.process.Get();
    if (process == nullptr) return;
    platform::TerminateProcess(process, 0);
    platform::WaitAny(&process, 1, kAnswerTimeoutMs);
}

// Why the answer event could not be made: the folder of named objects, or the system's word.
void DescribeEventFailure(char16_t* why, std::uint32_t code)
{
    common::Text16Builder text = NewText(why, kReportUnits);
    text.Append(u"cannot be started: ");
    char16_t detail[kReportUnits] = {};
    if (platform::DescribeObjectFolderProblem(detail, kReportUnits)) {
        text.Append(detail);
        return;
    }
    platform::ErrorText(code, detail, kReportUnits);
    text.Append(u"its named objects cannot be made (").Append(detail).Append(u")");
    if (platform::LimitReachedBy(code) == platform::ResourceLimit::OpenFiles)
        text.Append(u": this process has reached its limit on open files");
}

// A start that failed on one of our own limits says which, so that nobody
// looks for the fault in the renderer; any other failure may be either.
void DescribeSpawnFailure(char16_t* why, std::uint32_t code)
{
    char16_t detail[kReportUnits] = {};
    platform::ErrorText(code, detail, kReportUnits);
    common::Text16Builder text = NewText(why, kReportUnits);
    text.Append(u"cannot be started: ").Append(detail);
    switch (platform::LimitReachedBy(code)) {
        case platform::ResourceLimit::OpenFiles:
            text.Append(u": this process has reached its limit on open files");
            break;
        case platform::ResourceLimit::Processes:
            text.Append(u": this user has reached its limit on processes and threads");
            break;
        case platform::ResourceLimit::None:
            text.Append(u" (a limit on processes or open files, or not a program)");
            break;
    }
}

// The steps after the start-up; false with the failed one told in why (kReportUnits).
bool BringToPlay(RendererLink& link, const RenderSettings& settings, const mox::SoundInfo* requested,
                 char16_t* why)
{
    if (link.WaitRenderer() == kRendererEnded) {
        NewText(why, kReportUnits).Append(u"ended before it answered");
        return false;
    }
    std::uint32_t failure = 0;
    if (!OpenRendererObjects(link, failure)) {
        if (platform::LimitReachedBy(failure) == platform::ResourceLimit::OpenFiles) {
            // Our own shortage, not the renderer's fault: say so, with the system's word.
            char16_t detail[kReportUnits] = {};
            platform::ErrorText(failure, detail, kReportUnits);
            NewText(why, kReportUnits)
                .Append(u"answered, but its request event and shared memory cannot be opened here (")
                .Append(detail)
                .Append(u"): this process has reached its limit on open files");
            return false;
        }
        NewText(why, kReportUnits).Append(u"answered, but offered no request event or shared memory");
        return false;
    }
    ReadExtensionTag(link);
    if (!ExchangeFormat(link, settings, requested)) {
        NewText(why, kReportUnits).Append(u"did not answer the format request, or did not play afterwards");
        return false;
    }
    return true;
}

void ForgetObjectNames(const char16_t* linkName)
{
    char16_t name[kPathUnits] = {};
    for (const char16_t* prefix : {kAnswerEventPrefix, kRequestEventPrefix, kMappingPrefix}) {
        FormatObjectName(name, kPathUnits, prefix, linkName);
        platform::RemoveObjectName(name);
    }
}

}  // namespace

std::uint64_t StartFrames(std::uint32_t startMs, std::uint32_t sampleRate)
{
    return std::uint64_t{startMs} * sampleRate / 1000;
}

std::uint32_t SilenceBytes(std::uint32_t bytesPerFrame, std::uint64_t frames)
{
    if (bytesPerFrame == 0) return 0;
    const std::uint64_t mostFrames = 0xFFFFFFFFu / bytesPerFrame;
    return static_cast<std::uint32_t>((frames < mostFrames ? frames : mostFrames) * bytesPerFrame);
}

void ResetStartPosition(RendererLink& link, std::uint32_t bitsPerSample, std::uint32_t sampleRate)
{
    const std::uint64_t frames = StartFrames(link.startOffsetMs, sampleRate);
    if (link.skipSilence != 0) {
        link.silenceBytesLeft = 0;
        link.positionFrames = frames;
    } else {
        link.silenceBytesLeft = SilenceBytes(bitsPerSample / 8 * 2, frames);
        link.positionFrames = 0;
    }
    link.blockCursor = nullptr;
    link.blockRemaining = 0;
}

std::uint32_t RendererLink::Launch(const RenderSettings& settings, const mox::SoundInfo* requested,
                                   const char16_t* songFile, std::uint32_t startMs, mox::SoundInfo& info)
{
    return Start(settings, songFile) != 0 ? Collect(settings, requested, songFile, startMs, info) : 0;
}

std::uint32_t RendererLink::Start(const RenderSettings& settings, const char16_t* songFile)
{
    Shutdown();
    endReported = false;
    common::U16CopyCut(rendererPath, kPathUnits, settings.rendererPath);
    if (rendererPath[0] == 0) return 0;
    skipSilence = settings.skipSilence;
    FormatLinkName(linkName, kLinkNameUnits);
    char16_t name[kPathUnits] = {};
    FormatObjectName(name, kPathUnits, kAnswerEventPrefix, linkName);
    answerEvent.Reset(platform::CreateAutoResetEvent(name));
    char16_t why[kReportUnits] = {};
    mox::DiagnosticKind kind = mox::DiagnosticKind::RendererLost;
    if (!answerEvent) {
        DescribeEventFailure(why, platform::LastErrorCode());
        kind = mox::DiagnosticKind::OpenFailed;
    } else if (StartRenderer(*this, songFile)) {
        return 1;
    } else {
        DescribeSpawnFailure(why, platform::LastErrorCode());
    }
    ReportFailure(why, kind);
    EndFailedRenderer(*this);
    Shutdown();
    return 0;
}

std::uint32_t RendererLink::Collect(const RenderSettings& settings, const mox::SoundInfo* requested,
                                    const char16_t* songFile, std::uint32_t startMs, mox::SoundInfo& info)
{
    if (!processInfo.process) return 0;  // never started, or already failed
    char16_t why[kReportUnits] = {};
    const bool running = BringToPlay(*this, settings, requested, why);
    if (running && ReadFormat(*sharedBlock, info)) {
        startOffsetMs = startMs == kNoStartNote ? 0 : startMs;
        ResetStartPosition(*this, static_cast<std::uint32_t>(info.bitsPerSample), info.sampleRate);
        // The 8 bytes from offset 60 are cleared: maxRenderFrames (0: any
        // count) at 60, and the host's first word of bytes64 at 64.
        info.maxRenderFrames = 0;
        std::memset(info.bytes64, 0, 4);
        info.duration = mox::kUnknownDuration;
        info.songCount = 1;
        info.word4 = 1;
        info.word12 = 0;
        if (songPath[0] == 0) common::U16CopyCut(songPath, kPathUnits, songFile);
        return 1;
    }
    if (running) {
        NewText(why, kReportUnits)
            .Append(u"offered no usable sample format (format flags ")
            .AppendDecimal(ReadShared(sharedBlock->formatFlags))
            .Append(u")");
        // An unusable format leaves nothing of itself in the description.
        std::memset(&info, 0, sizeof info);
        info.size = sizeof info;
    }
    ReportFailure(why);
    EndFailedRenderer(*this);
    Shutdown();
    return 0;
}

void RendererLink::Shutdown()
{
    if (processInfo.process) {
        if (sharedBlock != nullptr) {
            WriteShared(sharedBlock->command, static_cast<std::int32_t>(RendererCommand::Stop));
            if (requestEvent) {
                SendRequest(*this);
                AwaitAnswer(*this);
                platform::SetEvent(requestEvent.Get());
            }
        }
        answerEvent.Reset();
        WaitRenderer();
        processInfo.process.Reset();
        processInfo.thread.Reset();
        requestEvent.Reset();
        if (sharedBlock != nullptr) platform::UnmapView(sharedBlock, viewSize);
        sharedBlock = nullptr;
        extension = nullptr;
        viewSize = 0;
        mappingHandle.Reset();
        processInfo = RendererProcess{};
    }
    answerEvent.Reset();
    // A renderer that died half-way may have left its names behind.
    if (linkName[0] != 0) ForgetObjectNames(linkName);
    linkName[0] = 0;
    blockCursor = nullptr;
    blockRemaining = 0;
    silenceBytesLeft = 0;
    rendererPath[0] = 0;
}

}  // namespace velmidi::renderer
