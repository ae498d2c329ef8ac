#pragma once
// One FluidSynth synthesiser with its settings and SoundFonts: the FluidSynth
// engine plays a song on one of these, or, for a song crowded with notes, on
// one for each channel of a port, side by side. A part also keeps the
// messages given to it for the span being rendered, each at its frame.

#include <fluidsynth.h>

#include <cstdint>
#include <string>
#include <vector>

#include "synth/fluid_engine.h"

namespace velmidi::synth {

class FluidPart {
public:
    FluidPart() = default;
    ~FluidPart();
    FluidPart(const FluidPart&) = delete;
    FluidPart& operator=(const FluidPart&) = delete;

    // A synth of channelCount channels on threads synthesis threads, with the
    // options' SoundFonts loaded; false with a reason in error.
    bool Make(const FluidOptions& options, std::uint32_t channelCount, std::uint32_t threads,
              std::string* error, std::string* failedSoundFont);

    void ShortMessage(int channel, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    void SysEx(sequence::EventKind kind, const std::uint8_t* body, std::uint32_t length);
    void Reset();
    void RenderS16(std::int16_t* out, std::uint32_t frames);
    // Writes frames of this part's sound into left and right.
    void RenderFloat(float* left, float* right, std::uint32_t frames);
    std::uint32_t ActiveVoices() const;
    std::uint32_t Polyphony() const;
    // Fewer voices than made with: those sounding beyond them end at once.
    void SetPolyphony(std::uint32_t voices);

    // Span rendering: messages queued at frame offsets in the order given,
    // then played into the part's own span buffers, each message applied
    // just before the frame it falls on, as a render cut at every event does.
    void QueueShort(std::uint32_t offset, int channel, std::uint8_t status, std::uint8_t data1,
                    std::uint8_t data2);
    void QueueSysEx(std::uint32_t offset, sequence::EventKind kind, const std::uint8_t* body,
                    std::uint32_t length);
    void PlaySpan(std::uint32_t frames);
    const float* SpanLeft() const { return left_.data(); }
    const float* SpanRight() const { return right_.data(); }

private:
    struct Queued {
        std::uint32_t offset;
        sequence::EventKind kind;  // of a SysEx; its body stays the song's until the span is played
        const std::uint8_t* body;  // null for a channel message
        std::uint32_t length;
        int channel;
        std::uint8_t status, data1, data2;
    };

    void MarkDrumChannels();
    void SetMasterVolume(int volume);

    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    std::uint32_t channelCount_ = 16;
    double baseGain_ = 0.2;
    std::vector<Queued> queue_;
    std::vector<float> left_, right_;
};

}  // namespace velmidi::synth
