// Following note-ons, note-offs, the sustain pedal and the all-notes-off
// controllers as the engines do, without sounding anything.

#include "synth/note_chase.h"

#include <algorithm>

namespace velmidi::synth {

// One entry for each key of each channel, in a flat table that At indexes by channel * 128 + key.
// Velocity 0 marks a silent key.
NoteChase::NoteChase(std::uint32_t channels)
    : channels_(channels), keys_(std::size_t{channels} * 128, Key{0, false, 0}), pedals_(channels, false)
{
}

void NoteChase::LetGoChannel(std::uint32_t channel, bool sustainedOnly)
{
    for (std::uint32_t k = 0; k < 128; ++k) {
        Key& key = At(channel, static_cast<std::uint8_t>(k));
        if (!sustainedOnly || key.sustained) key = Key{0, false, 0};
    }
}

bool NoteChase::TakeMessage(std::uint32_t channel, std::uint8_t status, std::uint8_t data1,
                            std::uint8_t data2)
{
    // Channels beyond the table are not tracked, yet their notes (0x80 to 0x9F) must still be
    // reported as notes, so that the walk does not apply them.
    if (channel >= channels_) return (status & 0xE0) == 0x80;
    const std::uint8_t type = status & 0xF0;
    const bool noteOn = type == 0x90 && data2 != 0;
    if (noteOn) {
        // A key struck again replaces its earlier entry: it loses the sustained mark and moves to
        // the end of the order.
        At(channel, data1) = Key{static_cast<std::uint8_t>(data2 & 0x7F), false, struck_++};
        return true;
    }
    if (type == 0x80 || type == 0x90) {
        Key& key = At(channel, data1);
        // A key already silent, or already let go under the pedal, has nothing more to release.
        if (key.velocity == 0 || key.sustained) return true;
        if (pedals_[channel])
            key.sustained = true;
        else
            key = Key{0, false, 0};
        return true;
    }
    if (type != 0xB0) return false;
    if (data1 == 64) {
        pedals_[channel] = data2 >= 64;
        // Raising the pedal ends only the notes it was holding; keys still down keep sounding.
        if (!pedals_[channel]) LetGoChannel(channel, true);
    } else if (data1 == 121) {
        pedals_[channel] = false;  // as the engines take it: held notes stay as they are
    } else if (data1 == 120 || data1 >= 123) {
        // Clears held and sustained notes alike, whatever the pedal's state, and leaves the pedal
        // itself as it was.
        LetGoChannel(channel, false);
    }
    return false;
}

void NoteChase::TakeReset()
{
    std::fill(keys_.begin(), keys_.end(), Key{0, false, 0});
    std::fill(pedals_.begin(), pedals_.end(), false);
}

std::vector<ChasedNote> NoteChase::Held() const
{
    std::vector<ChasedNote> held;
    for (std::uint32_t c = 0; c < channels_; ++c) {
        for (std::uint32_t k = 0; k < 128; ++k) {
            const Key& key = keys_[c * 128 + k];
            if (key.velocity != 0)
                held.push_back(
                    ChasedNote{c, static_cast<std::uint8_t>(k), key.velocity, key.sustained, key.order});
        }
    }
    // The scan above goes by channel and key, so striking order has to be restored. The numbers
    // from struck_ are unique, which leaves no ties.
    std::sort(held.begin(), held.end(),
              [](const ChasedNote& a, const ChasedNote& b) { return a.order < b.order; });
    return held;
}

}  // namespace velmidi::synth
