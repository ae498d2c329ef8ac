// The busy song's parts, as timed messages sorted into one track per port.

#include "split/busy_song.h"

#include <algorithm>
#include <array>

namespace velmidi::bench {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a Standard MIDI File in memory, one track for tempo and reset and then one per port.
// Parts are written one after another as messages at absolute ticks, so a port's list is out of
// time order until PutTrack sorts it and turns the ticks into delta times. AddPart puts its setup
// messages at tick 0 and its notes from tick 480 on, so programs and controllers are set before
// any note sounds.
constexpr std::uint32_t kDivision = 480;
constexpr std::uint32_t kBar = 4 * kDivision;
constexpr std::array<std::array<std::uint8_t, 4>, 4> kProgression = {
    {{48, 52, 55, 60}, {43, 50, 55, 59}, {45, 52, 57, 60}, {41, 48, 53, 57}}};  // C G Am F

enum class Style : std::uint8_t { Chords, Arpeggio, Melody, Bass, Drums };

struct Part {
    Style style;
    std::uint8_t program;
};
constexpr Part kParts[] = {{Style::Chords, 48}, {Style::Arpeggio, 4}, {Style::Melody, 73},
                           {Style::Bass, 33},   {Style::Drums, 0},    {Style::Arpeggio, 24},
                           {Style::Chords, 19}, {Style::Melody, 56}};

struct Timed {
    std::uint32_t tick;
    Bytes message;
};

void PutVlq(Bytes& out, std::uint32_t value)
{
    // Five groups of 7 bits hold any 32-bit value. They come out lowest first and are written in
    // reverse, with the high bit on all but the last byte: 480 gives 0x60 and 0x03, written as
    // 0x83 0x60. Zero still yields one byte.
    std::uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = value & 0x7F;
        value >>= 7;
    } while (value != 0);
    while (n-- > 0) out.push_back(static_cast<std::uint8_t>(groups[n] | (n > 0 ? 0x80 : 0)));
}

void PutBE32(Bytes& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void Note(std::vector<Timed>& events, std::uint32_t at, std::uint32_t length, std::uint8_t channel,
          std::uint8_t key, std::uint8_t velocity)
{
    // The note-off goes in right behind its note-on although it is due later; PutTrack's sort
    // moves it into place.
    events.push_back({at, {static_cast<std::uint8_t>(0x90 | channel), key, velocity}});
    events.push_back({at + length, {static_cast<std::uint8_t>(0x80 | channel), key, 0}});
}

void AddPart(std::vector<Timed>& events, std::uint8_t channel, const Part& part, int bars, int transpose)
{
    if (part.style != Style::Drums)
        events.push_back({0, {static_cast<std::uint8_t>(0xC0 | channel), part.program}});
    events.push_back({0, {static_cast<std::uint8_t>(0xB0 | channel), 7, 90}});
    events.push_back(
        {0, {static_cast<std::uint8_t>(0xB0 | channel), 10, static_cast<std::uint8_t>(channel * 37 % 128)}});
    for (int bar = 0; bar < bars; ++bar) {
        std::array<std::uint8_t, 4> chord;
        // Over all styles and the transpositions of -12, 0 and 12, keys stay between 17 (bass on
        // F) and 96 (melody), inside MIDI's 0 to 127.
        for (int i = 0; i < 4; ++i)
            chord[i] = static_cast<std::uint8_t>(kProgression[bar % 4][i] + transpose);
        // One beat is left free in front, so bar 0 starts at tick 480 and bar 1 at 2400.
        const std::uint32_t start = kDivision + bar * kBar;
        switch (part.style) {
            case Style::Chords:
                // The 40-tick gap releases a key before the next chord strikes it again: 55 is in
                // both C and G, and goes off at 2360 before it returns at 2400.
                for (std::uint8_t key : chord) Note(events, start, kBar - 40, channel, key, 70);
                break;
            case Style::Arpeggio:
                // Sixteenths of 120 ticks climb the chord, with the second half of the bar an
                // octave higher.
                for (std::uint32_t step = 0; step < 16; ++step)
                    Note(events, start + step * kDivision / 4, kDivision / 4 - 10, channel,
                         static_cast<std::uint8_t>(chord[step % 4] + 12 * (step / 8)),
                         static_cast<std::uint8_t>(60 + step % 4 * 8));
                break;
            case Style::Melody:
                // step * 3 % 4 runs 0, 3, 2, 1, so the melody falls through the chord twice a bar.
                for (std::uint32_t step = 0; step < 8; ++step)
                    Note(events, start + step * kDivision / 2, kDivision / 2 - 20, channel,
                         static_cast<std::uint8_t>(chord[step * 3 % 4] + 24), 90);
                break;
            case Style::Bass:
                for (std::uint32_t step = 0; step < 8; ++step)
                    Note(events, start + step * kDivision / 2, kDivision / 2 - 30, channel,
                         static_cast<std::uint8_t>(chord[0] - 12), 100);
                break;
            case Style::Drums:
                for (std::uint32_t step = 0; step < 16; ++step) {
                    const std::uint32_t t = start + step * kDivision / 4;
                    Note(events, t, 60, 9, 42, step % 2 ? 70 : 95);
                    // Kick on beats one and three, snare on two and four, over a hi-hat on every
                    // sixteenth.
                    if (step % 8 == 0) Note(events, t, 60, 9, 36, 120);
                    if (step % 8 == 4) Note(events, t, 60, 9, 38, 110);
                }
                break;
        }
    }
}

void PutTrack(Bytes& smf, std::vector<Timed> events)
{
    // The order must be stable: messages sharing a tick keep the order they were added in, which
    // holds the port meta event at the head of its track. Sorted ticks also keep the unsigned
    // subtraction below from wrapping.
    std::stable_sort(events.begin(), events.end(),
                     [](const Timed& a, const Timed& b) { return a.tick < b.tick; });
    // The chunk's length precedes its data, so the body is built apart and measured first.
    Bytes track;
    std::uint32_t now = 0;
    for (const Timed& e : events) {
        PutVlq(track, e.tick - now);
        track.insert(track.end(), e.message.begin(), e.message.end());
        now = e.tick;
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    smf.insert(smf.end(), {'M', 'T', 'r', 'k'});
    PutBE32(smf, static_cast<std::uint32_t>(track.size()));
    smf.insert(smf.end(), track.begin(), track.end());
}

}  // namespace

std::vector<std::uint8_t> BusySong(int ports, int bars)
{
    // Format 1, with one track more than there are ports for the tempo and reset.
    Bytes smf = {'M',
                 'T',
                 'h',
                 'd',
                 0,
                 0,
                 0,
                 6,
                 0,
                 1,
                 0,
                 static_cast<std::uint8_t>(ports + 1),
                 static_cast<std::uint8_t>(kDivision >> 8),
                 static_cast<std::uint8_t>(kDivision & 0xFF)};
    // 120 beats a minute and a GS reset before everything.
    PutTrack(smf, {{0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},
                   {0, {0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}}});
    for (int port = 0; port < ports; ++port) {
        std::vector<Timed> events = {{0, {0xFF, 0x21, 0x01, static_cast<std::uint8_t>(port)}}};
        std::uint8_t channel = 0;
        for (const Part& part : kParts) {
            // Drums go to channel 9, yet the counter still advances, so channel 4 stays unused and
            // the later parts take 5 to 7.
            const std::uint8_t ch = part.style == Style::Drums ? 9 : channel;
            // Programs and octave repeat every three ports: port 4 has port % 3 = 1, so its first
            // part plays program 49 untransposed.
            AddPart(events, ch, {part.style, static_cast<std::uint8_t>(part.program + port % 3)}, bars,
                    port % 3 * 12 - 12);
            ++channel;
        }
        PutTrack(smf, std::move(events));
    }
    return smf;
}

}  // namespace velmidi::bench
