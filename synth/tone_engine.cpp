// The tone engine: voice allocation, envelopes and the integer mix.

#include "synth/tone_engine.h"

#include <cstring>
#include <new>

namespace velmidi::synth {
namespace {

using sequence::EventKind;

constexpr std::uint32_t kDrumChannel = 9;         // channel 10 of every port
constexpr std::uint32_t kLfsrSeed = 0x2545F491u;  // any non-zero start; fixed for repeatable noise
constexpr std::uint32_t kKickFloorKey = 28;       // where the kick's falling pitch stops

ToneChannel DefaultChannel()
{
    return ToneChannel{0, 100, 127, 64, false};
}

// Each block of 16 channels has its own drum channel, so 9, 25 and 41 all qualify.
bool IsDrumChannel(std::uint32_t channel)
{
    return channel % 16 == kDrumChannel;
}

std::int16_t Saturate(std::int64_t value)
{
    if (value > 32767) return 32767;
    if (value < -32768) return -32768;
    return static_cast<std::int16_t>(value);
}

// Uses the top 16 bits of the phase: the wave climbs from -32768 at phase 0 to 32766 at the half
// cycle, then falls back to -32768 at the end, so it joins up when the phase wraps.
std::int32_t TriangleAt(std::uint32_t phase)
{
    const std::int32_t p = static_cast<std::int32_t>(phase >> 16);
    return p < 32768 ? p * 2 - 32768 : (65535 - p) * 2 - 32768;
}

// The caller keeps the state, so each voice has its own noise sequence. A low bit of 1 turns into
// an all-ones mask that lets the taps through. The state must not be zero, since zero would stay
// zero for good.
std::int32_t NextNoise(std::uint32_t& lfsr)
{
    // Galois LFSR with the taps of a maximal 32-bit sequence.
    lfsr = (lfsr >> 1) ^ (static_cast<std::uint32_t>(-static_cast<std::int32_t>(lfsr & 1u)) & 0xA3000000u);
    return static_cast<std::int32_t>(lfsr & 0xFFFFu) - 32768;
}

}  // namespace

// Members are initialised in the order the class declares them, so sampleRate_ and channelCount_
// must be declared before channels_ and kickFloor_, which read them. A zero argument falls back to
// 44100 Hz or 16 channels.
ToneEngine::ToneEngine(std::uint32_t sampleRate, std::uint32_t channelCount)
    : sampleRate_(sampleRate == 0 ? 44100 : sampleRate),
      channelCount_(channelCount == 0 ? 16 : channelCount),
      channels_(new ToneChannel[channelCount_]),
      kickFloor_(NoteIncrement(kKickFloorKey, sampleRate_))
{
    Reset();
}

void ToneEngine::Reset()
{
    for (std::uint32_t c = 0; c < channelCount_; ++c) channels_[c] = DefaultChannel();
    std::memset(voices_, 0, sizeof voices_);
    masterVolume_ = 16383;
}

// Finds the largest shift, from 1 to 20, whose power of two still fits in the time given. At 44100
// Hz, 100 ms is 4410 frames, so the result is 12 (4096 fits, 8192 does not). StepEnvelope then
// closes 1/4096 of the remaining distance per frame, falling to about 37% of it in 4096 frames.
std::uint8_t ToneEngine::ShiftForMs(std::uint32_t ms) const
{
    const std::uint64_t frames = static_cast<std::uint64_t>(ms) * sampleRate_ / 1000;
    std::uint8_t shift = 1;
    while (shift < 20 && (std::uint64_t{1} << (shift + 1)) <= frames) ++shift;
    return shift;
}

void ToneEngine::ShortMessage(std::uint32_t channel, std::uint8_t status, std::uint8_t data1,
                              std::uint8_t data2)
{
    if (channel >= channelCount_) return;
    switch (status & 0xF0) {
        case 0x80:
            NoteOff(channel, data1);
            break;
        case 0x90:
            if (data2 == 0)
                NoteOff(channel, data1);
            else
                NoteOn(channel, data1, data2);
            break;
        case 0xB0:
            Controller(channel, data1, data2);
            break;
        case 0xC0:
            channels_[channel].program = data1 & 0x7F;
            break;
        default:
            break;  // pressure and pitch bend are beyond this engine
    }
}

void ToneEngine::SysEx(EventKind kind, const std::uint8_t* body, std::uint32_t length)
{
    if (sequence::IsResetKind(kind)) {
        Reset();
        return;
    }
    // Master volumes as 0..16383: universal 7F dev 04 01 ll mm, GS 41 dev 42 12
    // 40 00 04 vv, XG 43 1n 4C 00 00 04 vv (the classifier has checked the rest).
    if (kind == EventKind::MasterVolume && length >= 6) {
        // The high seven bits come last in the message: ll = 00 and mm = 40 give 64 << 7 = 8192,
        // half volume. The GS and XG forms carry only those high bits, so their loudest setting is
        // 16256 rather than 16383.
        masterVolume_ = (body[5] & 0x7F) << 7 | (body[4] & 0x7F);
    } else if (kind == EventKind::GsMasterVolume && length >= 8) {
        masterVolume_ = (body[7] & 0x7F) << 7;
    } else if (kind == EventKind::XgMasterVolume && length >= 7) {
        masterVolume_ = (body[6] & 0x7F) << 7;
    }
}

void ToneEngine::Controller(std::uint32_t channel, std::uint8_t number, std::uint8_t value)
{
    ToneChannel& ch = channels_[channel];
    switch (number) {
        case 7:
            ch.volume = value;
            break;
        case 10:
            ch.pan = value;
            break;
        case 11:
            ch.expression = value;
            break;
        case 64:
            ch.sustainPedal = value >= 64;
            // Lifting the pedal releases only voices whose key has already gone up, which NoteOff
            // marked as sustained. Keys still held down keep sounding.
            if (!ch.sustainPedal) {
                for (ToneVoice& v : voices_) {
                    if (v.active && v.channel == channel && v.sustained) {
                        v.sustained = false;
                        v.stage = 2;
                    }
                }
            }
            break;
        case 120:
            ReleaseChannel(channel, true);
            break;
        case 121:
            ch.expression = 127;
            ch.sustainPedal = false;
            break;
        case 123:
        case 124:
        case 125:
        case 126:
        case 127:
            ReleaseChannel(channel, false);
            break;
        default:
            break;
    }
}

void ToneEngine::ReleaseChannel(std::uint32_t channel, bool hard)
{
    for (ToneVoice& v : voices_) {
        if (!v.active || v.channel != channel) continue;
        if (hard) {
            v.active = false;
        } else {
            v.held = false;
            v.sustained = false;
            v.stage = 2;
        }
    }
}

// The voice returned may still be sounding, so the caller must overwrite it completely. With all
// voices busy and start orders 5 (held), 7 and 9 (both released), number 7 is taken, although 5 is
// older.
ToneVoice& ToneEngine::FreeVoice()
{
    // A free voice if there is one; otherwise the oldest released voice, and
    // failing that the oldest of all.
    ToneVoice* oldest = &voices_[0];
    ToneVoice* oldestReleased = nullptr;
    for (ToneVoice& v : voices_) {
        if (!v.active) return v;
        if (v.startOrder < oldest->startOrder) oldest = &v;
        if (v.stage == 2 && (!oldestReleased || v.startOrder < oldestReleased->startOrder))
            oldestReleased = &v;
    }
    return oldestReleased ? *oldestReleased : *oldest;
}

void ToneEngine::StartEnvelope(ToneVoice& voice, const TonePatch& patch)
{
    // The added 1 avoids division by zero when the attack is 0 ms; the level then reaches full in
    // a single step.
    const std::uint64_t attackFrames = static_cast<std::uint64_t>(patch.attackMs) * sampleRate_ / 1000 + 1;
    voice.stage = 0;
    voice.level = 0;
    voice.attackStep = static_cast<std::int32_t>(kEnvelopeFull / attackFrames);
    if (voice.attackStep == 0) voice.attackStep = 1;
    voice.sustainLevel = static_cast<std::int32_t>(patch.sustainLevel) << 20;
    voice.decayShift = ShiftForMs(patch.decayMs);
    voice.releaseShift = ShiftForMs(patch.releaseMs);
}

void ToneEngine::NoteOn(std::uint32_t channel, std::uint8_t key, std::uint8_t velocity)
{
    // A key struck again while it still sounds takes over its voice.
    ToneVoice* voice = nullptr;
    for (ToneVoice& v : voices_) {
        if (v.active && v.channel == channel && v.key == key) voice = &v;
    }
    if (!voice) voice = &FreeVoice();
    const bool drum = IsDrumChannel(channel);
    const TonePatch& patch = drum ? DrumPatch(key) : MelodicPatch(channels_[channel].program);
    ToneVoice& v = *voice;
    v = ToneVoice{};
    v.active = true;
    v.held = true;
    v.channel = channel;
    v.key = key & 0x7F;
    v.velocity = velocity & 0x7F;
    v.wave = patch.wave;
    // The same key gets the same noise each time it is struck, which keeps renders repeatable. The
    // key alters only bits 8-14 of the seed, so the state cannot start at zero.
    v.noise = kLfsrSeed ^ (static_cast<std::uint32_t>(v.key) << 8);
    switch (patch.wave) {
        case ToneWave::Kick:
            v.increment = NoteIncrement(47, sampleRate_);
            break;
        case ToneWave::Snare:
            v.increment = NoteIncrement(54, sampleRate_);
            break;
        case ToneWave::Tom:
            v.increment = NoteIncrement(static_cast<std::uint8_t>(v.key + 7), sampleRate_);
            break;
        default:
            v.increment = NoteIncrement(v.key, sampleRate_);
            break;
    }
    v.startOrder = nextOrder_++;
    StartEnvelope(v, patch);
}

void ToneEngine::NoteOff(std::uint32_t channel, std::uint8_t key)
{
    for (ToneVoice& v : voices_) {
        if (!v.active || !v.held || v.channel != channel || v.key != key) continue;
        v.held = false;
        if (channels_[channel].sustainPedal)
            v.sustained = true;
        else
            v.stage = 2;
    }
}

std::int32_t ToneEngine::NextSample(ToneVoice& v)
{
    std::int32_t s = 0;
    switch (v.wave) {
        case ToneWave::Sine:
            s = SineAt(v.phase);
            break;
        case ToneWave::Triangle:
            s = TriangleAt(v.phase);
            break;
        case ToneWave::Square:
            s = (v.phase & 0x80000000u) ? -20000 : 20000;
            break;
        case ToneWave::Pulse:
            s = (v.phase >> 30) == 0 ? 20000 : -20000;
            break;
        case ToneWave::Saw:
            s = ((static_cast<std::int32_t>(v.phase >> 16) - 32768) * 3) >> 2;
            break;
        case ToneWave::Noise:
            s = NextNoise(v.noise) >> 1;
            break;
        case ToneWave::Kick:
            s = SineAt(v.phase);
            // Taking away 1/2048 of the increment per sample makes the pitch fall exponentially,
            // halving in about 1420 samples, until it reaches the floor. The tom below uses
            // 1/16384 and sinks eight times more slowly.
            if (v.increment > kickFloor_) v.increment -= v.increment >> 11;
            break;
        case ToneWave::Snare:
            s = (NextNoise(v.noise) >> 1) + (SineAt(v.phase) >> 1);
            break;
        case ToneWave::Hat: {
            const std::int32_t n = NextNoise(v.noise);
            // Subtracting the previous noise value weakens the low frequencies and leaves a bright
            // hiss. The difference can span 17 bits, so it is halved to fit 16 again.
            s = (n - v.lastNoise) >> 1;
            v.lastNoise = n;
            break;
        }
        case ToneWave::Tom:
            s = SineAt(v.phase);
            v.increment -= v.increment >> 14;
            break;
    }
    v.phase += v.increment;
    return s;
}

// Attack (stage 0) is linear; decay (1) and release (2) close a fixed fraction of the distance to
// their target. With shift 12, a distance of 1000000 shrinks by 244, while one below 4096 gives a
// step of 0: decay then rests just above its sustain level. A sustain level of 0 lets a voice end
// by itself with its key still down.
void ToneEngine::StepEnvelope(ToneVoice& v)
{
    if (v.stage == 0) {
        v.level += v.attackStep;
        if (v.level >= kEnvelopeFull) {
            v.level = kEnvelopeFull;
            v.stage = 1;
        }
        return;
    }
    const std::int32_t target = v.stage == 1 ? v.sustainLevel : 0;
    const std::int32_t step = (v.level - target) >> (v.stage == 1 ? v.decayShift : v.releaseShift);
    v.level -= step;
    // A level that no longer moves towards zero has reached the floor of the
    // exponential: the voice is done.
    if (target == 0 && (step == 0 || v.level < kEnvelopeSilent)) v.active = false;
}

void ToneEngine::Render(std::int16_t* out, std::uint32_t frames)
{
    for (std::uint32_t f = 0; f < frames; ++f) {
        std::int64_t left = 0;
        std::int64_t right = 0;
        for (ToneVoice& v : voices_) {
            if (!v.active) continue;
            const ToneChannel& ch = channels_[v.channel];
            // gain = velocity x volume x expression, below 2^21; pan weights
            // below 2^7; the sample carries the envelope in Q15.
            const std::int64_t gain = static_cast<std::int64_t>(v.velocity) * ch.volume * ch.expression;
            const std::int64_t s = (static_cast<std::int64_t>(NextSample(v)) * (v.level >> 15)) >> 15;
            // Pan 64 weighs both sides equally; pan 0 gives 128 to the left and nothing to the
            // right. For velocity 100, volume 100, expression 127 and a sample of 16384 at centre,
            // each side gets 1270000 / 512, or 2480.
            left += (s * gain * (128 - ch.pan)) >> 29;
            right += (s * gain * ch.pan) >> 29;
            StepEnvelope(v);
        }
        // Clipping happens once, after all voices are summed in 64 bits and the master volume is
        // applied, so loud voices that partly cancel are not distorted one by one.
        out[2 * f] = Saturate((left * masterVolume_) >> 14);
        out[2 * f + 1] = Saturate((right * masterVolume_) >> 14);
    }
}

std::uint32_t ToneEngine::ActiveVoices() const
{
    // Fading voices count until StepEnvelope ends them, and SongPlayer relies on this to keep its
    // tail going while a release can still be heard.
    std::uint32_t n = 0;
    for (const ToneVoice& v : voices_) n += v.active ? 1u : 0u;
    return n;
}

}  // namespace velmidi::synth
