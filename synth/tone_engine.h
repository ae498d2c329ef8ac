#pragma once
// The built-in tone engine: simple waveforms per General MIDI family, an
// integer envelope, and noise drums. Integer arithmetic only, so the same
// events give the same PCM, bit for bit, on every platform and compiler.

#include <cstdint>
#include <memory>

#include "synth/synth_engine.h"

namespace velmidi::synth {

enum class ToneWave : std::uint8_t { Sine, Triangle, Square, Pulse, Saw, Noise, Kick, Snare, Hat, Tom };

// One sound: its waveform and its envelope, in milliseconds and a sustain level.
struct TonePatch {
    ToneWave wave;
    std::uint16_t attackMs;
    std::uint16_t decayMs;       // time constant towards the sustain level
    std::uint16_t sustainLevel;  // 0..1024 of full scale; 0 = the note dies away by itself
    std::uint16_t releaseMs;     // time constant after the note-off
};

const TonePatch& MelodicPatch(std::uint8_t program);                      // by GM family (program / 8)
const TonePatch& DrumPatch(std::uint8_t key);                             // channel 10 keys
std::int32_t SineAt(std::uint32_t phase);                                 // -32767..32767
std::uint32_t NoteIncrement(std::uint8_t key, std::uint32_t sampleRate);  // phase step per frame

inline constexpr std::uint32_t kToneVoices = 64;
inline constexpr std::int32_t kEnvelopeFull = 1 << 30;    // envelope level of full scale (Q30)
inline constexpr std::int32_t kEnvelopeSilent = 1 << 17;  // below this a voice is dead (-78 dB)

struct ToneVoice {
    bool active;
    bool held;           // key still down
    bool sustained;      // key released while the sustain pedal was down
    std::uint8_t stage;  // 0 attack, 1 decay/sustain, 2 release
    std::uint32_t channel;
    std::uint8_t key;
    std::uint8_t velocity;
    ToneWave wave;
    std::uint32_t phase;
    std::uint32_t increment;  // phase step per frame; drums let it fall
    std::uint32_t noise;      // LFSR state, never 0
    std::int32_t lastNoise;
    std::int32_t level;  // envelope, 0..kEnvelopeFull
    std::int32_t attackStep;
    std::int32_t sustainLevel;
    std::uint8_t decayShift;  // exponential time constants as powers of two in frames
    std::uint8_t releaseShift;
    std::uint32_t startOrder;  // for stealing the oldest voice
};

struct ToneChannel {
    std::uint8_t program;
    std::uint8_t volume;      // CC7
    std::uint8_t expression;  // CC11
    std::uint8_t pan;         // CC10, 64 = centre
    bool sustainPedal;        // CC64 >= 64
};

class ToneEngine final : public SynthEngine {
public:
    ToneEngine(std::uint32_t sampleRate, std::uint32_t channelCount);

    void ShortMessage(std::uint32_t channel, std::uint8_t status, std::uint8_t data1,
                      std::uint8_t data2) override;
    void SysEx(sequence::EventKind kind, const std::uint8_t* body, std::uint32_t length) override;
    void Render(std::int16_t* out, std::uint32_t frames) override;
    std::uint32_t ActiveVoices() const override;
    void Reset() override;
    std::uint32_t ChannelCount() const override { return channelCount_; }
    const char* Name() const override { return "tone"; }

private:
    void NoteOn(std::uint32_t channel, std::uint8_t key, std::uint8_t velocity);
    void NoteOff(std::uint32_t channel, std::uint8_t key);
    void Controller(std::uint32_t channel, std::uint8_t number, std::uint8_t value);
    void ReleaseChannel(std::uint32_t channel, bool hard);
    ToneVoice& FreeVoice();
    void StartEnvelope(ToneVoice& voice, const TonePatch& patch);
    std::int32_t NextSample(ToneVoice& voice);
    void StepEnvelope(ToneVoice& voice);
    std::uint8_t ShiftForMs(std::uint32_t ms) const;

    std::uint32_t sampleRate_;
    std::uint32_t channelCount_;
    std::unique_ptr<ToneChannel[]> channels_;
    std::uint32_t kickFloor_;  // phase step where the kick drum's falling pitch stops
    ToneVoice voices_[kToneVoices];
    std::uint32_t nextOrder_ = 0;
    std::int32_t masterVolume_ = 16383;  // 0..16383, universal, GS and XG master volume
};

}  // namespace velmidi::synth
