#pragma once
// The notes a song holds at a point it is moved to without being played:
// every note struck before the point and not yet let go, by key or by the
// sustain pedal, in the order it was struck.

#include <cstdint>
#include <vector>

namespace velmidi::synth {

struct ChasedNote {
    std::uint32_t channel;  // synth channel
    std::uint8_t key;
    std::uint8_t velocity;
    bool sustained;       // key let go while the pedal was down: still sounding
    std::uint64_t order;  // when it was struck, for striking again in that order
};

class NoteChase {
public:
    explicit NoteChase(std::uint32_t channels);

    // A channel message of the walk; true when it was a note (the walk does
    // not apply it), false for anything else (the walk applies it in order).
    bool TakeMessage(std::uint32_t channel, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    void TakeReset();  // a system reset: every note and pedal let go
    // The notes still sounding, oldest first.
    std::vector<ChasedNote> Held() const;

private:
    struct Key {
        std::uint8_t velocity;  // 0: not sounding
        bool sustained;
        std::uint64_t order;
    };
    Key& At(std::uint32_t channel, std::uint8_t key) { return keys_[channel * 128 + (key & 0x7F)]; }
    void LetGoChannel(std::uint32_t channel, bool sustainedOnly);

    std::uint32_t channels_;
    std::vector<Key> keys_;     // channels_ x 128
    std::vector<bool> pedals_;  // sustain pedal down, per channel
    std::uint64_t struck_ = 0;
};

}  // namespace velmidi::synth
