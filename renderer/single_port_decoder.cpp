// The decoder that drives one renderer: leading silence, PCM blocks copied
// straight from the shared view, and a backward Seek that restarts the song.
#include <algorithm>
#include <climits>
#include <cstring>

#include "renderer/link_internal.h"
#include "renderer/reserved.h"

namespace velmidi::renderer {

namespace {

constexpr std::int32_t kPlay = static_cast<std::int32_t>(RendererCommand::Play);
constexpr std::int32_t kStop = static_cast<std::int32_t>(RendererCommand::Stop);

std::uint64_t Smaller(std::uint64_t a, std::uint64_t b)
{
    return a < b ? a : b;
}

// Copies what the current block still holds, up to room bytes.
std::uint64_t TakeFromBlock(RendererLink& link, std::uint8_t* out, std::uint64_t room)
{
    const std::uint64_t n = Smaller(room, link.blockRemaining);
    if (n == 0) return 0;
    std::memcpy(out, link.blockCursor, n);
    link.blockCursor += n;
    link.blockRemaining -= static_cast<std::uint32_t>(n);
    return n;
}

// A renderer that stops answering before it reported the song's end leaves a
// gap (or, on a split song, a port missing); the host hears it once.
void ReportEarlyEnd(RendererLink& link, std::uint32_t sampleRate, const char16_t* what)
{
    if (link.endReported) return;
    link.endReported = true;
    const std::uint64_t ms = sampleRate == 0 ? 0 : link.positionFrames * 1000 / sampleRate;
    char16_t why[kReportUnits];
    common::Text16Builder text = NewText(why, kReportUnits);
    text.Append(what).AppendDecimal(static_cast<std::int64_t>(ms / 1000)).Append(u".");
    const std::uint32_t fraction = static_cast<std::uint32_t>(ms % 1000);
    text.Append(static_cast<char16_t>(u'0' + fraction / 100))
        .Append(static_cast<char16_t>(u'0' + fraction / 10 % 10))
        .Append(static_cast<char16_t>(u'0' + fraction % 10))
        .Append(u" s, before the song's end");
    link.ReportFailure(why);
}

// Asks for the next block and makes it current. A block that does not lie
// inside the view is taken as the renderer's end: nothing of it is read, and
// the link reads Stop so that no further block is asked for.
bool FetchBlock(RendererLink& link, std::uint32_t sampleRate)
{
    SendRequest(link);
    const std::uint32_t answer = AwaitAnswer(link);
    if (answer == kAnswerOutOfTurn) {
        // Its blocks can no longer be told apart: nothing more is taken from it.
        ReportEarlyEnd(link, sampleRate, u"answered out of turn at song time ");
        WriteShared(link.sharedBlock->command, kStop);
        return false;
    }
    if (answer != kAnswerReady) {
        ReportEarlyEnd(link, sampleRate, u"ended at song time ");
        return false;
    }
    const std::uint32_t offset = ReadShared(link.sharedBlock->dataOffset);
    const std::uint32_t length = ReadShared(link.sharedBlock->dataLength);
    if (!FitsInView(offset, length, link.viewSize)) {
        ReportEarlyEnd(link, sampleRate, u"answered a block outside its shared memory at song time ");
        WriteShared(link.sharedBlock->command, kStop);
        return false;
    }
    link.blockCursor = reinterpret_cast<const std::uint8_t*>(link.sharedBlock) + offset;
    link.blockRemaining = length;
    return true;
}

// The renderer's file-name slot, or null when it offers none that fits the view.
char* NameSlot(const RendererLink& link)
{
    const std::uint32_t offset = ReadShared(link.sharedBlock->nameOffset);
    if (offset == 0 || !FitsInView(offset, kNameSlotBytes, link.viewSize)) return nullptr;
    return reinterpret_cast<char*>(link.sharedBlock) + offset;
}

// The stream is over: its song time goes into the report.
void NoteEnd(const RendererLink& link, std::uint32_t sampleRate)
{
    const std::uint64_t ms = sampleRate == 0 ? 0 : link.positionFrames * 1000 / sampleRate;
    link.diagnostics.NoteStreamEnd(
        link.port, static_cast<std::int32_t>(std::min<std::uint64_t>(link.songOffsetMs + ms,
                                                                     static_cast<std::uint64_t>(INT32_MAX))));
}

// Request, then wait; the answer is not examined.
void Exchange(RendererLink& link)
{
    SendRequest(link);
    AwaitAnswer(link);
}

}  // namespace

std::int32_t DecoderReserved(void*, void*) noexcept
{
    return 0;
}

VelmidiSinglePortDecoder::VelmidiSinglePortDecoder()
{
    std::memset(&info, 0, sizeof info);
    info.size = sizeof info;
}

VelmidiSinglePortDecoder::~VelmidiSinglePortDecoder()
{
    link.Shutdown();
    if (hostFile != nullptr) {
        hostFile->Release();
        hostFile = nullptr;
    } else if (link.songPath[0] != 0) {
        // Split path: the song is our temporary per-port file.
        platform::DeleteFile(link.songPath);
    }
    // Let go of the lock only once the file is gone.
    songFileLock.Reset();
}

std::uint32_t VelmidiSinglePortDecoder::Select(std::uint32_t songIndex, const mox::SoundInfo** outInfo, void*,
                                               std::uint32_t) noexcept
{
    if (outInfo != nullptr) *outInfo = nullptr;
    if (songIndex > info.songCount) return 0;
    if (outInfo != nullptr) *outInfo = &info;
    return 1;
}

std::uint32_t VelmidiSinglePortDecoder::Render(void* buffer, std::uint32_t frames) noexcept
{
    frames = fade.FramesLeft(link.positionFrames, frames, info.sampleRate);
    if (frames == 0) return 0;
    if (!link.processInfo.process || link.sharedBlock == nullptr) {
        NoteEnd(link, info.sampleRate);
        return 0;
    }
    const std::uint32_t bytesPerFrame = static_cast<std::uint32_t>(info.bitsPerSample) / 8 * 2;
    if (bytesPerFrame == 0) return 0;
    std::uint8_t* out = static_cast<std::uint8_t*>(buffer);
    const std::uint64_t wanted = std::uint64_t{frames} * bytesPerFrame;
    std::uint64_t written = 0;
    if (link.silenceBytesLeft != 0) {
        const std::uint64_t n = Smaller(wanted, link.silenceBytesLeft);
        std::memset(out, 0, n);
        link.silenceBytesLeft -= static_cast<std::uint32_t>(n);
        written = n;
    }
    written += TakeFromBlock(link, out + written, wanted - written);
    while (written < wanted && ReadShared(link.sharedBlock->command) != kStop) {
        if (!FetchBlock(link, info.sampleRate)) break;
        written += TakeFromBlock(link, out + written, wanted - written);
    }
    const std::uint32_t done = static_cast<std::uint32_t>(written / bytesPerFrame);
    fade.Apply(buffer, info.bitsPerSample, link.positionFrames, done, info.sampleRate);
    link.positionFrames += done;
    if (written < wanted) NoteEnd(link, info.sampleRate);
    return done;
}

std::uint64_t VelmidiSinglePortDecoder::StreamStart() const
{
    return link.skipSilence != 0 ? StartFrames(link.startOffsetMs, info.sampleRate) : 0;
}

std::uint64_t VelmidiSinglePortDecoder::SeekExactly(std::uint64_t target)
{
    // The renderer's stream starts at the first note; what lies before it is
    // our silence, or, when that is skipped, not part of the stream at all.
    const std::uint64_t leadIn = StartFrames(link.startOffsetMs, info.sampleRate);
    if (link.skipSilence != 0 && target < leadIn) target = leadIn;
    const std::uint64_t frame = target > leadIn ? target - leadIn : 0;
    WriteShared(link.extension->seekFrame, frame);
    WriteShared(link.sharedBlock->command, kSeekCommand);
    SendRequest(link);
    const std::uint32_t answer = AwaitAnswer(link);
    link.blockCursor = nullptr;
    link.blockRemaining = 0;
    link.silenceBytesLeft = 0;
    // Checked before use: a renderer may not claim to have gone past the target.
    const std::uint64_t reached = answer == kAnswerReady ? ReadShared(link.extension->reachedFrame) : 0;
    if (answer != kAnswerReady || reached > frame) {
        link.positionFrames = target;
        ReportEarlyEnd(link, info.sampleRate, u"did not answer a seek at song time ");
        WriteShared(link.sharedBlock->command, kStop);
        return link.positionFrames;
    }
    if (target < leadIn) {
        link.silenceBytesLeft =
            SilenceBytes(static_cast<std::uint32_t>(info.bitsPerSample) / 8 * 2, leadIn - target);
        link.positionFrames = target;
    } else {
        link.positionFrames = leadIn + reached;
    }
    link.diagnostics.NoteStreamRestart(link.port);
    return link.positionFrames;
}

std::uint64_t VelmidiSinglePortDecoder::Seek(std::uint64_t target, std::uint32_t) noexcept
{
    if (target >= link.positionFrames || link.sharedBlock == nullptr) return link.positionFrames;
    if (ReadShared(link.sharedBlock->command) != kStop) {
        WriteShared(link.sharedBlock->command, kStop);
        Exchange(link);
    }
    char* slot = NameSlot(link);
    if (slot == nullptr) return 0;
    // Cleared first so that a path cut to the slot leaves no stale bytes.
    std::memset(slot, 0, kNameSlotBytes);
    platform::WideToAnsi(link.songPath, slot, kNameSlotBytes);
    slot[kNameSlotBytes - 1] = 0;
    WriteShared(link.sharedBlock->command, kPlay);
    Exchange(link);
    ResetStartPosition(link, static_cast<std::uint32_t>(info.bitsPerSample), info.sampleRate);
    link.diagnostics.NoteStreamRestart(link.port);
    return link.positionFrames;
}

mox::MoxStatus VelmidiSinglePortDecoder::MoveTo(std::uint64_t target, std::uint64_t* reached) noexcept
{
    if (reached == nullptr) return mox::E_INVALIDARG;
    if (link.sharedBlock == nullptr || !CanSeekExactly()) return mox::E_NOTIMPL;
    *reached = SeekExactly(target);
    return mox::S_OK;
}

std::int32_t VelmidiSinglePortDecoder::Reserved(void* arg1, void* arg2) noexcept
{
    return DecoderReserved(arg1, arg2);
}

}  // namespace velmidi::renderer
