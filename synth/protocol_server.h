#pragma once
// The renderer's side of the renderer protocol: the plug-in's answer event,
// our request event and shared memory, and the request/answer loop that
// settles the format, hands out PCM blocks, stops, restarts, seeks and leaves.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "renderer/renderer_protocol.h"
#include "synth/command_line.h"
#include "synth/song_player.h"
#include "synth/synth_engine.h"

namespace velmidi::synth {

// Shared memory layout: the SharedBlock header, the file-name slot, our
// extension record, then eight PCM slots of one block each: 16384 frames of 16-bit stereo (about
// 370 ms at 44100 Hz). A request costs two process wake-ups, so the block is
// large enough that they are a small part of the time a block takes to copy,
// and still small enough that a Seek's restart drops little work. The renderer fills slots ahead of the
// requests while the plug-in works, never touching the slot it last handed out, so the renderers of a split
// song all work at once instead of in turn.
inline constexpr std::uint32_t kNameSlotOffset = sizeof(renderer::SharedBlock);
inline constexpr std::uint32_t kExtensionOffset = kNameSlotOffset + renderer::kNameSlotBytes;
inline constexpr std::uint32_t kPcmOffset = kExtensionOffset + sizeof(renderer::ExtensionRecord);
inline constexpr std::uint32_t kBlockFrames = 16384;
inline constexpr std::uint32_t kBytesPerFrame = 4;
inline constexpr std::uint32_t kBlockBytes = kBlockFrames * kBytesPerFrame;
inline constexpr std::uint32_t kPcmSlots = 8;
inline constexpr std::uint32_t kMappingBytes = kPcmOffset + kPcmSlots * kBlockBytes;
static_assert(kNameSlotOffset == 32 && kExtensionOffset == 288 && kPcmOffset == 320);
static_assert(kExtensionOffset % alignof(renderer::ExtensionRecord) == 0 && kExtensionOffset <= 0xFFFF);

// Makes an engine for a rate and a channel count (a multiple of 16); never null.
using EngineFactory =
    std::function<std::unique_ptr<SynthEngine>(std::uint32_t sampleRate, std::uint32_t channels)>;

// The plug-in asks for the format right after the start-up answer. A plug-in
// that never does has failed its launch and now waits for this process to
// end, so the renderer leaves rather than wait for it forever.
inline constexpr std::uint32_t kFormatWaitMs = 30000;

class ProtocolServer {
public:
    ProtocolServer(const CommandLine& commandLine, SongPlayer& player, EngineFactory factory,
                   std::uint32_t formatWaitMs = kFormatWaitMs);
    ~ProtocolServer();
    ProtocolServer(const ProtocolServer&) = delete;
    ProtocolServer& operator=(const ProtocolServer&) = delete;

    // Opens the plug-in's side, makes ours and gives the start-up answer.
    // Returns kExitOk, or an exit code with a reason in error.
    int Open(std::string* error);
    // Answers requests until the plug-in shuts the link down or its process
    // ends; returns the exit code.
    int Serve(std::string* error);
    // Voices lost by every engine this server has played with, and the
    // voices of the last one (0 when none was made or it does not say).
    VoiceLoss VoicesLost() const;
    std::uint32_t Polyphony() const { return engine_ ? engine_->Polyphony() : 0; }

private:
    enum class State : std::uint8_t { AwaitFormat, Playing, Ended, Stopped };
    enum class Step : std::uint8_t { Answer, Leave };

    Step HandleRequest();
    void OfferExtension();
    void Answer();
    void ExchangeFormat();
    void DeliverBlock();
    bool CanRenderAhead() const;
    void SettleThreads(bool restart);  // the engine's share of the processors, once per engine
    void RenderAhead();                // one more block into the queue
    std::int16_t* SlotPcm(std::uint32_t slot) const;
    void Restart();
    void Seek();  // moves the song to the record's seekFrame and says where it got
    void EnsureEngine(std::uint32_t channels);
    // An engine for the loaded song, its threads settled; false, with the
    // song ended, when none can be made.
    bool EngineForSong();
    void PlayOn();  // the command word back to play, and the state with it
    void EndSong();

    CommandLine commandLine_;
    SongPlayer& player_;
    EngineFactory factory_;
    std::uint32_t formatWaitMs_;
    std::unique_ptr<SynthEngine> engine_;
    VoiceLoss lostByEarlierEngines_;
    std::uint32_t engineRate_ = 0;  // the rate engine_ was made for
    bool engineFailed_ = false;     // no engine could be made at start-up: none is tried again
    bool threadsSettled_ = false;   // engine_'s threads are settled; nothing is rendered before
    std::uint32_t sampleRate_ = 44100;
    State state_ = State::AwaitFormat;
    char16_t requestName_[renderer::kPathUnits] = {};
    char16_t mappingName_[renderer::kPathUnits] = {};
    platform::UniqueHandle answerEvent_;   // the plug-in's
    platform::UniqueHandle requestEvent_;  // ours
    platform::UniqueHandle mapping_;       // ours
    platform::UniqueHandle plugin_;        // ready when the plug-in's process ends
    void* view_ = nullptr;
    std::size_t viewBytes_ = 0;
    renderer::SharedBlock* block_ = nullptr;          // the start of view_
    renderer::ExtensionRecord* extension_ = nullptr;  // inside view_, at kExtensionOffset
    std::uint32_t answering_ = 0;                     // the number of the request being answered
    // Blocks rendered ahead, in slots queueHead_, queueHead_ + 1, ... (mod
    // kPcmSlots); the slot before queueHead_ is the plug-in's.
    struct QueuedBlock {
        std::uint32_t frames;
        bool ends;  // the song's last block
    };
    QueuedBlock queue_[kPcmSlots] = {};
    std::uint32_t queueHead_ = 0;
    std::uint32_t queueCount_ = 0;
};

}  // namespace velmidi::synth
