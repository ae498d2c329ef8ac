#pragma once
// The player's keys as a terminal sends them: plain characters and the
// arrows' escape sequences, which may arrive split across reads.

#include <cstdint>
#include <string>
#include <vector>

namespace velmidi::host {

enum class PlayerKey : std::uint8_t {
    PauseResume,  // space
    Back10,       // left arrow: 10 s back
    Forward10,    // right arrow
    Forward60,    // up arrow: 60 s on
    Back60,       // down arrow
    VolumeUp,     // + (or =, its unshifted key)
    VolumeDown,   // -
    Next,         // n
    Previous,     // p
    Quit,         // q
};

class KeyDecoder {
public:
    // The keys in bytes, in order; bytes that are no key are passed over, and
    // the start of an escape sequence waits for the rest in the next call.
    std::vector<PlayerKey> Feed(const char* bytes, int count);

private:
    std::string pending_;  // an escape sequence begun but not ended
};

// Key mode for as long as it lives, when stdin is a terminal; the modes found
// come back when it goes, whichever way the player ends.
class KeyModeScope {
public:
    KeyModeScope();
    ~KeyModeScope();
    KeyModeScope(const KeyModeScope&) = delete;
    KeyModeScope& operator=(const KeyModeScope&) = delete;

    bool Active() const { return active_; }  // false: no terminal, no keys

private:
    bool active_;
};

}  // namespace velmidi::host
