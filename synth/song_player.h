#pragma once
// Plays one song's merged event list into a synth engine: every event at its
// exact sample frame, output starting at the first sounding note, and a
// release tail after the last event until the sound has died away.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "renderer/renderer_protocol.h"
#include "sequence/sequence.h"
#include "synth/synth_engine.h"

namespace velmidi::synth {

inline constexpr std::uint32_t kMaxPortBlocks = 16;     // ports beyond 15 share the blocks (port mod 16)
inline constexpr std::uint32_t kTailMaxMs = 5000;       // longest release tail after the last event
inline constexpr std::uint32_t kTailChunkFrames = 256;  // the tail is checked for silence this often
inline constexpr std::int32_t kSilencePeak = 3;    // |sample| at or below this counts as silence (dither)
inline constexpr std::uint32_t kQuietEndMs = 100;  // this long at silence ends the tail, voices or not

// Frame of an event at timeMs when output starts at firstNoteMs: events before
// the first note fall on frame 0. 64-bit integer arithmetic, remainder dropped.
std::uint64_t EventFrame(std::int32_t timeMs, std::int32_t firstNoteMs, std::uint32_t sampleRate);
// Synth channel of a port's channel: TimidiS4 gives each port its own 16
// channels, TimidiCP plays every port on channels 0-15.
std::uint32_t SynthChannel(renderer::RendererKind kind, std::uint8_t port, std::uint8_t channel);

class SongPlayer {
public:
    explicit SongPlayer(renderer::RendererKind kind) : kind_(kind) {}

    // Reads and merges a song, the whole file with no silence cut; false with
    // a reason in error (the player then holds no song). The bytes are not
    // needed after the call.
    // path is opened by its full name (UTF-16 on Windows), whatever the
    // system code page can say.
    bool LoadFile(const std::filesystem::path& path, std::string* error);
    bool LoadBytes(const std::uint8_t* bytes, std::uint32_t size, std::string* error);
    bool HasSong() const { return song_ != nullptr; }
    std::uint32_t ChannelsNeeded() const;                      // a multiple of 16
    std::int32_t FirstNoteMs() const { return firstNoteMs_; }  // -1: the song has no sounding note

    // Resets engine and plays the loaded song from its first sounding note.
    void Start(SynthEngine* engine, std::uint32_t sampleRate);
    // Resets engine and moves the song to output frame target (0 = the first
    // note) without rendering: every event before it but the notes is applied
    // in order, then the notes sounding there are struck again. Returns the
    // frame reached: target, or the last event's frame when the song ends
    // sooner; 0 with no song.
    std::uint64_t Seek(SynthEngine* engine, std::uint32_t sampleRate, std::uint64_t target);
    void Stop() { engine_ = nullptr; }
    // Renders up to frames frames; fewer means the song ended inside this call.
    std::uint32_t Render(std::int16_t* out, std::uint32_t frames);
    bool Playing() const { return engine_ != nullptr && !finished_; }

private:
    void Rewind(SynthEngine* engine, std::uint32_t sampleRate);
    std::uint64_t FrameOf(const sequence::SeqEvent& event) const;
    void ChaseTo(std::uint64_t target);
    void ApplyDueEvents();
    void ApplyEvent(const sequence::SeqEvent& event);
    void RenderChunk(std::int16_t* out, std::uint32_t frames);
    std::uint32_t RenderSpan(std::int16_t* out, std::uint32_t room);

    renderer::RendererKind kind_;
    std::unique_ptr<sequence::SmfSequence> song_;
    std::int32_t firstNoteMs_ = -1;
    double notesPerSecond_ = 0;      // from the first note to the last event
    SynthEngine* engine_ = nullptr;  // not owned; null while stopped
    std::uint32_t sampleRate_ = 44100;
    std::uint64_t frame_ = 0;        // frames delivered since the first note
    std::int32_t nextEvent_ = 0;     // index of the first event not yet applied
    std::uint64_t tailFrames_ = 0;   // frames rendered after the last event
    std::int32_t lastPeak_ = 0;      // loudest sample of the last chunk rendered
    std::uint64_t quietFrames_ = 0;  // frames at silence since the last louder chunk
    bool finished_ = false;
};

}  // namespace velmidi::synth
