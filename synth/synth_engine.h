#pragma once
// What the song player drives: a synthesiser that takes MIDI messages on
// numbered channels and renders interleaved 16-bit stereo. Two engines
// implement it: the built-in tone engine and FluidSynth.

#include <cstdint>

#include "sequence/sequence.h"

namespace velmidi::synth {

// Notes an engine could not give a voice of their own to: voices it took from
// sounding notes (stolen), and notes that got no voice at all (failed). Either
// means the song needs more voices than the engine has.
struct VoiceLoss {
    std::uint64_t stolen = 0;
    std::uint64_t failed = 0;
};

class SynthEngine {
public:
    virtual ~SynthEngine() = default;

    // A channel message; channel counts from 0 up to ChannelCount() - 1, status
    // carries the message type in its high nibble (its channel nibble is ignored).
    virtual void ShortMessage(std::uint32_t channel, std::uint8_t status, std::uint8_t data1,
                              std::uint8_t data2) = 0;
    // A system-exclusive message: body holds the bytes between F0 and F7; kind
    // is what the sequence classifier made of the whole message.
    virtual void SysEx(sequence::EventKind kind, const std::uint8_t* body, std::uint32_t length) = 0;
    // Renders frames of interleaved stereo (left first) into out.
    virtual void Render(std::int16_t* out, std::uint32_t frames) = 0;
    // Voices still sounding; 0 once every note has died away.
    virtual std::uint32_t ActiveVoices() const = 0;
    // Silences everything and puts every channel back to its power-on state,
    // so a restarted song sounds as it did the first time.
    virtual void Reset() = 0;
    // The next frame rendered is frame songFrame of the whole song (output
    // starts at the first note). An engine that works in fixed blocks lines
    // its blocks up with the song's own frame grid, so that notes fall where
    // they would had the song been rendered from its very start.
    virtual void AlignTo(std::uint64_t songFrame) { (void)songFrame; }
    // Called when the song's first block is asked for, or a seek or a
    // restart comes first: by then every renderer its host plays beside this
    // one has started, so an engine that shares the processors out among them
    // can count them. True when the engine was made anew, silent and reset,
    // and the song must be started on it again.
    virtual bool SettleThreads() { return false; }
    // How busy the song about to play is; an engine may lay itself out for
    // it when its threads are settled.
    virtual void ExpectNotesPerSecond(double rate) { (void)rate; }
    // Span rendering, for an engine that plays its channels on several
    // threads: between BeginSpan and EndSpan the messages given are not
    // played at once but queued, each at the offset last given to SpanAt
    // (frames into the span); EndSpan renders frames frames with every
    // message at its offset, as renders cut at every message would.
    virtual bool RendersSpans() const { return false; }
    virtual void BeginSpan() {}
    virtual void SpanAt(std::uint32_t offset) { (void)offset; }
    virtual void EndSpan(std::int16_t* out, std::uint32_t frames) { Render(out, frames); }
    // Voices lost since the engine was made; an engine that does not count
    // them reports none.
    virtual VoiceLoss VoicesLost() const { return {}; }
    // How many voices the engine has; 0 when it does not say.
    virtual std::uint32_t Polyphony() const { return 0; }
    virtual std::uint32_t ChannelCount() const = 0;
    virtual const char* Name() const = 0;
};

}  // namespace velmidi::synth
