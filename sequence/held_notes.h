#pragma once
// The notes still sounding during a merge, so that a minute of silence is
// counted from the release that left nothing held, not from the last
// note-on: a pad or drone held for longer than a minute is no silence.

#include <cstdint>
#include <cstdlib>

#include "common/heap.h"
#include "sequence/sequence.h"

namespace velmidi::sequence::detail {

class HeldNotes {
public:
    static constexpr std::uint32_t kSlots = 256 * 16;  // every port byte x 16 channels

    // One block, zeroed; null when it cannot be had.
    static HeldNotes* Make()
    {
        return static_cast<HeldNotes*>(common::HeapAllocateZeroed(1, sizeof(HeldNotes)));
    }

    bool AnyHeld() const { return held_ != 0; }

    void Press(std::uint8_t port, std::uint32_t message)
    {
        const std::uint32_t slot = SlotOf(port, message);
        const std::uint32_t key = (message >> 8) & 0x7F;
        std::uint64_t& word = keys_[slot][key >> 6];
        const std::uint64_t bit = std::uint64_t{1} << (key & 63);
        if ((word & bit) != 0) return;  // struck again: one release still ends it
        word |= bit;
        ++held_;
        if (!listed_[slot]) {
            listed_[slot] = true;
            active_[activeCount_++] = static_cast<std::uint16_t>(slot);
        }
    }

    // True when this release left nothing held.
    bool Release(std::uint8_t port, std::uint32_t message)
    {
        const std::uint32_t key = (message >> 8) & 0x7F;
        std::uint64_t& word = keys_[SlotOf(port, message)][key >> 6];
        const std::uint64_t bit = std::uint64_t{1} << (key & 63);
        if ((word & bit) == 0) return false;
        word &= ~bit;
        return --held_ == 0;
    }

    // All Notes Off and All Sound Off of one channel.
    bool ReleaseChannel(std::uint8_t port, std::uint32_t message)
    {
        if (held_ == 0) return false;
        std::uint64_t* words = keys_[SlotOf(port, message)];
        held_ -= static_cast<std::uint32_t>(__builtin_popcountll(words[0]) + __builtin_popcountll(words[1]));
        words[0] = words[1] = 0;
        return held_ == 0;
    }

    // A system reset silences every port: each renderer gets a copy of it.
    bool ReleaseAll()
    {
        if (held_ == 0) return false;
        for (std::uint32_t i = 0; i < activeCount_; ++i) {
            keys_[active_[i]][0] = keys_[active_[i]][1] = 0;
            listed_[active_[i]] = false;
        }
        activeCount_ = 0;
        held_ = 0;
        return true;
    }

private:
    static std::uint32_t SlotOf(std::uint8_t port, std::uint32_t message)
    {
        return port * 16u + (message & 0x0F);
    }

    std::uint64_t keys_[kSlots][2];
    std::uint16_t active_[kSlots];  // the slots that have held a note since the last reset
    bool listed_[kSlots];
    std::uint32_t activeCount_;
    std::uint32_t held_;
};

// The controllers that end every note of their channel.
inline bool EndsAllNotes(std::uint32_t message)
{
    const std::uint32_t controller = (message >> 8) & 0xFF;
    return (message & 0xF0) == 0xB0 && (controller == 120 || controller == 123);
}

}  // namespace velmidi::sequence::detail
