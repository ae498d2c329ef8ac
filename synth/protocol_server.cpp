// The renderer's request/answer loop over the shared memory.

#include "synth/protocol_server.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "common/text16.h"
#include "synth/exit_codes.h"
#include "synth/stderr_lines.h"

namespace velmidi::synth {
namespace {

using renderer::ReadShared;
using renderer::RendererCommand;
using renderer::WriteShared;

constexpr std::int32_t kPlay = static_cast<std::int32_t>(RendererCommand::Play);
constexpr std::int32_t kStop = static_cast<std::int32_t>(RendererCommand::Stop);

// The link name is checked to be ASCII, so widening it unit by unit is exact.
void FormatName(char16_t* out, const char16_t* prefix, const std::string& linkName)
{
    out[0] = 0;  // the builder appends to what the buffer holds
    common::Text16Builder name(out, renderer::kPathUnits);
    name.Append(prefix);
    for (char c : linkName) name.Append(static_cast<char16_t>(c));
}

// The file a restart names. The slot speaks the system code page, which may
// not hold our song's name (a temporary folder in another script): a slot
// that says our own song as the plug-in writes it there (cut to the slot,
// last byte NUL) means that song, opened by the full name it was started with.
std::filesystem::path RestartPath(const char* slot, const std::string& midiPathUtf8)
{
    const std::u8string utf8(midiPathUtf8.begin(), midiPathUtf8.end());
    const std::filesystem::path ours(utf8);
    char asSlot[renderer::kNameSlotBytes] = {};
    platform::WideToAnsi(ours.u16string().c_str(), asSlot, sizeof asSlot);
    asSlot[sizeof asSlot - 1] = '\0';
    if (!midiPathUtf8.empty() && std::strcmp(slot, asSlot) == 0) return ours;
    char16_t wide[renderer::kNameSlotBytes + 1] = {};
    if (platform::AnsiToWide(slot, wide, renderer::kNameSlotBytes + 1) == 0) return std::filesystem::path();
    return std::filesystem::path(std::u16string(wide));
}

}  // namespace

ProtocolServer::ProtocolServer(const CommandLine& commandLine, SongPlayer& player, EngineFactory factory,
                               std::uint32_t formatWaitMs)
    : commandLine_(commandLine), player_(player), factory_(std::move(factory)), formatWaitMs_(formatWaitMs)
{
}

ProtocolServer::~ProtocolServer()
{
    player_.Stop();
    // The view goes before its mapping, and every handle before the names.
    if (view_) platform::UnmapView(view_, viewBytes_);
    mapping_.Reset();
    requestEvent_.Reset();
    answerEvent_.Reset();
    plugin_.Reset();
    // The plug-in forgets our names once it has opened them; if it never got
    // that far they would be left behind.
    if (requestName_[0]) platform::RemoveObjectName(requestName_);
    if (mappingName_[0]) platform::RemoveObjectName(mappingName_);
}

int ProtocolServer::Open(std::string* error)
{
    char16_t answerName[renderer::kPathUnits] = {};
    FormatName(answerName, renderer::kAnswerEventPrefix, commandLine_.linkName);
    answerEvent_.Reset(platform::OpenEvent(answerName));
    if (!answerEvent_) {
        *error = "the plug-in's event TimidiCP_Open" + commandLine_.linkName + " does not exist";
        return kExitLink;
    }
    plugin_.Reset(platform::OpenProcessForWait(commandLine_.pluginProcessId));
    if (!plugin_) {
        *error = "the plug-in's process " + std::to_string(commandLine_.pluginProcessId) + " is not running";
        return kExitLink;
    }
    FormatName(requestName_, renderer::kRequestEventPrefix, commandLine_.linkName);
    FormatName(mappingName_, renderer::kMappingPrefix, commandLine_.linkName);
    requestEvent_.Reset(platform::CreateAutoResetEvent(requestName_));
    if (requestEvent_) mapping_.Reset(platform::CreateMapping(mappingName_, kMappingBytes));
    view_ = mapping_ ? platform::MapView(mapping_.Get(), &viewBytes_) : nullptr;
    if (!view_ || viewBytes_ < kMappingBytes) {
        *error = "cannot create the request event and shared memory for link " + commandLine_.linkName;
        return kExitObjects;
    }
    std::memset(view_, 0, kMappingBytes);
    block_ = static_cast<renderer::SharedBlock*>(view_);
    WriteShared(block_->nameOffset, kNameSlotOffset);
    OfferExtension();
    // The synth (and its SoundFont) is made before the start-up answer, at
    // the rate most likely asked for: a plug-in starting several renderers
    // at once then has them all set up side by side instead of one by one in
    // its format exchanges. A renderer whose engine cannot be made still
    // answers, and fails its format exchange as it always did.
    EnsureEngine(player_.ChannelsNeeded());
    engineFailed_ = engine_ == nullptr;
    platform::SetEvent(answerEvent_.Get());
    return kExitOk;
}

int ProtocolServer::Serve(std::string* error)
{
    const platform::Handle waits[2] = {plugin_.Get(), requestEvent_.Get()};
    for (;;) {
        // Render ahead while there is room, looking for a request between blocks.
        const bool awaitingFormat = state_ == State::AwaitFormat;
        const std::uint32_t timeout = CanRenderAhead() ? 0
                                      : awaitingFormat ? formatWaitMs_
                                                       : platform::kInfinite;
        const std::uint32_t ready = platform::WaitAny(waits, 2, timeout);
        if (ready == platform::kWaitTimeout && awaitingFormat) {
            *error = "the plug-in asked for no format within " + std::to_string(formatWaitMs_) + " ms";
            return kExitLink;
        }
        if (ready == platform::kWaitTimeout) {
            RenderAhead();
            continue;
        }
        if (ready == 0) return kExitOk;  // the plug-in is gone: nobody is left to play for
        if (ready != 1) {
            *error = "waiting for the plug-in's requests failed";
            return kExitLink;
        }
        answering_ = renderer::ReadSerial(extension_->requestSerial);
        if (HandleRequest() == Step::Leave) return kExitOk;
        Answer();
    }
}

// Said before the start-up answer, so that the plug-in knows from its first
// request on that our answers are numbered and that we can seek.
void ProtocolServer::OfferExtension()
{
    extension_ =
        reinterpret_cast<renderer::ExtensionRecord*>(static_cast<std::uint8_t*>(view_) + kExtensionOffset);
    const renderer::ExtensionTag tag{renderer::kExtensionMagic, renderer::kExtensionVersion,
                                     static_cast<std::uint16_t>(kExtensionOffset)};
    std::memcpy(block_->rendererOwn, &tag, sizeof tag);
}

// The number goes in last: the plug-in trusts the fields once it reads it.
void ProtocolServer::Answer()
{
    renderer::PublishSerial(extension_->answerSerial, answering_);
    platform::SetEvent(answerEvent_.Get());
}

ProtocolServer::Step ProtocolServer::HandleRequest()
{
    const std::int32_t command = ReadShared(block_->command);
    const bool stop = command == kStop;
    // A seek is answered in any state once the format is settled: the song
    // stays loaded after it ended or was stopped.
    if (command == renderer::kSeekCommand && state_ != State::AwaitFormat) {
        Seek();
        return Step::Answer;
    }
    switch (state_) {
        case State::AwaitFormat:
            if (stop)
                state_ = State::Stopped;
            else
                ExchangeFormat();
            break;
        case State::Playing:
            if (stop) {
                player_.Stop();
                queueCount_ = 0;
                state_ = State::Stopped;
            } else {
                DeliverBlock();
            }
            break;
        case State::Ended:
            // The plug-in asks for no block once the song has ended, so a request
            // here is its Stop or a Restart.
            if (stop)
                state_ = State::Stopped;
            else
                Restart();
            break;
        case State::Stopped:
            // A second Stop with no Restart between is the shut-down.
            if (stop) return Step::Leave;
            Restart();
            break;
    }
    return Step::Answer;
}

void ProtocolServer::ExchangeFormat()
{
    const std::uint32_t askedFlags = ReadShared(block_->formatFlags);
    sampleRate_ = renderer::SampleRateToDeliver(commandLine_.kind, ReadShared(block_->sampleRate));
    WriteShared(block_->sampleRate, sampleRate_);
    WriteShared(block_->dataLength, 0u);
    if ((askedFlags & renderer::kFormat16Bit) == 0) {
        // 16-bit is all this renderer makes: no usable format, so the launch fails.
        WriteShared(block_->formatFlags, 0u);
        EndSong();
        return;
    }
    if (!engineFailed_) EnsureEngine(player_.ChannelsNeeded());
    if (!engine_) {
        // No engine to play with as asked (the reason is said): the launch fails.
        WriteShared(block_->formatFlags, 0u);
        EndSong();
        return;
    }
    WriteShared(block_->formatFlags, renderer::kFormat16Bit);
    player_.Start(engine_.get(), sampleRate_);
    PlayOn();
}

std::int16_t* ProtocolServer::SlotPcm(std::uint32_t slot) const
{
    return reinterpret_cast<std::int16_t*>(static_cast<std::uint8_t*>(view_) + kPcmOffset +
                                           slot * kBlockBytes);
}

bool ProtocolServer::CanRenderAhead() const
{
    return threadsSettled_ && state_ == State::Playing && player_.Playing() && queueCount_ < kPcmSlots - 1;
}

// Nothing is rendered before the engine's threads are settled, so an engine
// made anew here only needs the song started again.
void ProtocolServer::SettleThreads(bool restart)
{
    if (threadsSettled_ || !engine_) return;
    threadsSettled_ = true;
    if (engine_->SettleThreads() && restart) player_.Start(engine_.get(), sampleRate_);
}

void ProtocolServer::RenderAhead()
{
    if (!CanRenderAhead()) return;
    const std::uint32_t slot = (queueHead_ + queueCount_) % kPcmSlots;
    const std::uint32_t frames = player_.Render(SlotPcm(slot), kBlockFrames);
    queue_[slot] = QueuedBlock{frames, !player_.Playing()};
    ++queueCount_;
}

void ProtocolServer::DeliverBlock()
{
    SettleThreads(true);
    if (queueCount_ == 0) RenderAhead();
    if (queueCount_ == 0) {  // nothing more to play
        WriteShared(block_->dataLength, 0u);
        EndSong();
        return;
    }
    const std::uint32_t slot = queueHead_;
    WriteShared(block_->dataOffset, kPcmOffset + slot * kBlockBytes);
    WriteShared(block_->dataLength, queue_[slot].frames * kBytesPerFrame);
    queueHead_ = (slot + 1) % kPcmSlots;
    --queueCount_;
    if (queue_[slot].ends) EndSong();
}

void ProtocolServer::EndSong()
{
    player_.Stop();
    queueCount_ = 0;
    WriteShared(block_->command, kStop);
    state_ = State::Ended;
}

void ProtocolServer::Restart()
{
    char name[renderer::kNameSlotBytes + 1];
    std::memcpy(name, static_cast<const std::uint8_t*>(view_) + kNameSlotOffset, renderer::kNameSlotBytes);
    name[renderer::kNameSlotBytes] = '\0';  // the slot is another process's: never trust its terminator
    WriteShared(block_->dataLength, 0u);
    std::string error;
    if (name[0] == '\0') {
        TellLine(KindName(commandLine_.kind), "restart asked for, but the file-name slot is empty");
        EndSong();
        return;
    }
    if (!player_.LoadFile(RestartPath(name, commandLine_.midiPath), &error)) {
        TellLine(KindName(commandLine_.kind), "cannot restart: " + error);
        EndSong();
        return;
    }
    if (!EngineForSong()) return;
    player_.Start(engine_.get(), sampleRate_);
    PlayOn();
}

void ProtocolServer::Seek()
{
    queueCount_ = 0;  // what was rendered ahead lies before or after the target
    WriteShared(block_->dataLength, 0u);
    WriteShared(extension_->reachedFrame, std::uint64_t{0});
    if (!player_.HasSong()) {
        EndSong();
        return;
    }
    if (!EngineForSong()) return;
    const std::uint64_t reached = player_.Seek(engine_.get(), sampleRate_, ReadShared(extension_->seekFrame));
    WriteShared(extension_->reachedFrame, reached);
    PlayOn();
}

VoiceLoss ProtocolServer::VoicesLost() const
{
    VoiceLoss total = lostByEarlierEngines_;
    if (engine_) {
        total.stolen += engine_->VoicesLost().stolen;
        total.failed += engine_->VoicesLost().failed;
    }
    return total;
}

bool ProtocolServer::EngineForSong()
{
    EnsureEngine(player_.ChannelsNeeded());
    if (!engine_) {
        EndSong();
        return false;
    }
    // The song is started once this returns: an engine made anew needs no restart.
    SettleThreads(false);
    return true;
}

void ProtocolServer::PlayOn()
{
    WriteShared(block_->command, kPlay);
    state_ = State::Playing;
}

void ProtocolServer::EnsureEngine(std::uint32_t channels)
{
    if (engine_ && engine_->ChannelCount() >= channels && engineRate_ == sampleRate_) return;
    lostByEarlierEngines_ = VoicesLost();
    engine_.reset();  // one SoundFont in memory at a time
    engine_ = factory_(sampleRate_, channels);
    engineRate_ = sampleRate_;
    threadsSettled_ = false;
}

}  // namespace velmidi::synth
