// The tone engine's fixed data: one patch per General MIDI family, the drum
// kit, a quarter-wave sine table and the note frequencies, all as integers.

#include <cstdint>

#include "synth/tone_engine.h"

namespace velmidi::synth {
namespace {

// round(32767 * sin(i * pi / 128)) for a quarter wave, i = 0..64.
constexpr std::int16_t kQuarterSine[65] = {
    0,     804,   1608,  2410,  3212,  4011,  4808,  5602,  6393,  7179,  7962,  8739,  9512,
    10278, 11039, 11793, 12539, 13279, 14010, 14732, 15446, 16151, 16846, 17530, 18204, 18868,
    19519, 20159, 20787, 21403, 22005, 22594, 23170, 23731, 24279, 24811, 25329, 25832, 26319,
    26790, 27245, 27683, 28105, 28510, 28898, 29268, 29621, 29956, 30273, 30571, 30852, 31113,
    31356, 31580, 31785, 31971, 32137, 32285, 32412, 32521, 32609, 32678, 32728, 32757, 32767};

// Frequencies of keys 0-11 in Hz x 65536 (A4 = key 69 = 440 Hz); higher
// octaves double them.
constexpr std::uint64_t kLowOctaveHzQ16[12] = {535809, 567670, 601425, 637188, 675077, 715219,
                                               757749, 802807, 850544, 901120, 954703, 1011473};

// Indexed by program / 8: piano, chromatic percussion, organ, guitar, bass,
// strings, ensemble, brass, reed, pipe, synth lead, synth pad, synth effects,
// ethnic, percussive, sound effects.
constexpr TonePatch kFamilies[16] = {
    {ToneWave::Triangle, 2, 700, 0, 200},    {ToneWave::Sine, 1, 400, 0, 300},
    {ToneWave::Square, 5, 50, 900, 60},      {ToneWave::Saw, 2, 500, 0, 150},
    {ToneWave::Triangle, 3, 300, 500, 80},   {ToneWave::Saw, 120, 200, 850, 300},
    {ToneWave::Saw, 150, 300, 800, 400},     {ToneWave::Square, 30, 150, 750, 120},
    {ToneWave::Pulse, 20, 150, 800, 100},    {ToneWave::Sine, 40, 100, 900, 150},
    {ToneWave::Saw, 5, 100, 800, 100},       {ToneWave::Triangle, 300, 500, 800, 600},
    {ToneWave::Triangle, 80, 600, 500, 500}, {ToneWave::Saw, 2, 400, 0, 200},
    {ToneWave::Sine, 1, 250, 0, 150},        {ToneWave::Noise, 10, 400, 300, 200},
};

constexpr TonePatch kKick = {ToneWave::Kick, 1, 180, 0, 100};
constexpr TonePatch kSnare = {ToneWave::Snare, 1, 120, 0, 80};
constexpr TonePatch kClosedHat = {ToneWave::Hat, 1, 40, 0, 30};
constexpr TonePatch kOpenHat = {ToneWave::Hat, 1, 250, 0, 80};
constexpr TonePatch kCymbal = {ToneWave::Hat, 2, 900, 0, 300};
constexpr TonePatch kTom = {ToneWave::Tom, 1, 250, 0, 100};
constexpr TonePatch kOtherDrum = {ToneWave::Noise, 1, 120, 0, 60};

}  // namespace

const TonePatch& MelodicPatch(std::uint8_t program)
{
    return kFamilies[(program & 0x7F) / 8];
}

const TonePatch& DrumPatch(std::uint8_t key)
{
    switch (key) {
        case 35:
        case 36:
            return kKick;
        case 37:
        case 38:
        case 39:
        case 40:
            return kSnare;
        case 42:
        case 44:
            return kClosedHat;
        case 46:
            return kOpenHat;
        case 49:
        case 51:
        case 52:
        case 53:
        case 55:
        case 57:
        case 59:
            return kCymbal;
        case 41:
        case 43:
        case 45:
        case 47:
        case 48:
        case 50:
            return kTom;
        default:
            return kOtherDrum;
    }
}

std::int32_t SineAt(std::uint32_t phase)
{
    // 256 steps a cycle from the top byte, linear between steps from the next one.
    const std::uint32_t step = phase >> 24;
    const std::int32_t fraction = static_cast<std::int32_t>((phase >> 16) & 0xFF);
    auto at = [](std::uint32_t s) -> std::int32_t {
        s &= 0xFF;
        const std::uint32_t quarter = s & 0x3F;
        std::int32_t v;
        switch (s >> 6) {
            case 0:
                v = kQuarterSine[quarter];
                break;
            case 1:
                v = kQuarterSine[64 - quarter];
                break;
            case 2:
                v = -kQuarterSine[quarter];
                break;
            default:
                v = -kQuarterSine[64 - quarter];
                break;
        }
        return v;
    };
    const std::int32_t a = at(step);
    const std::int32_t b = at(step + 1);
    return a + (((b - a) * fraction) >> 8);
}

std::uint32_t NoteIncrement(std::uint8_t key, std::uint32_t sampleRate)
{
    const std::uint64_t hzQ16 = kLowOctaveHzQ16[key % 12] << (key / 12);
    // increment = Hz x 2^32 / rate, with Hz in Q16.
    return static_cast<std::uint32_t>((hzQ16 << 16) / sampleRate);
}

}  // namespace velmidi::synth
