// Decoding the player's keys, and the terminal's key mode around a run.
#include "host/terminal_keys.h"

#include "platform/platform.h"

namespace velmidi::host {
namespace {

// Turns the bytes a terminal sends into player keys, and keeps the terminal in key mode for the
// life of a scope object. KeyDecoder::Feed is a state machine whose state is pending_: empty
// between keys, a lone ESC after the first byte, and longer once '[' or 'O' has followed. Because
// pending_ lasts between calls, an arrow cut in two by a read still gives one key, provided the
// same decoder gets both parts.
constexpr char kEscape = '\x1b';

bool PlainKey(char c, PlayerKey* key)
{
    switch (c) {
        case ' ':
            *key = PlayerKey::PauseResume;
            return true;
        case '+':
        case '=':
            *key = PlayerKey::VolumeUp;
            return true;
        case '-':
        case '_':
            *key = PlayerKey::VolumeDown;
            return true;
        case 'n':
        case 'N':
            *key = PlayerKey::Next;
            return true;
        case 'p':
        case 'P':
            *key = PlayerKey::Previous;
            return true;
        case 'q':
        case 'Q':
            *key = PlayerKey::Quit;
            return true;
        default:
            return false;
    }
}

bool ArrowKey(char final, PlayerKey* key)
{
    switch (final) {
        case 'A':
            *key = PlayerKey::Forward60;
            return true;
        case 'B':
            *key = PlayerKey::Back60;
            return true;
        case 'C':
            *key = PlayerKey::Forward10;
            return true;
        case 'D':
            *key = PlayerKey::Back10;
            return true;
        default:
            return false;
    }
}

// A CSI sequence ends with a byte from '@' to '~'; parameters (digits, ';') come before it.
bool EndsSequence(char c)
{
    return c >= '@' && c <= '~';
}

}  // namespace

std::vector<PlayerKey> KeyDecoder::Feed(const char* bytes, int count)
{
    std::vector<PlayerKey> keys;
    for (int i = 0; i < count; ++i) {
        const char c = bytes[i];
        PlayerKey key{};
        if (pending_.empty()) {
            if (c == kEscape)
                pending_ = c;
            else if (PlainKey(c, &key))
                keys.push_back(key);
            continue;
        }
        if (pending_.size() == 1) {
            // ESC [ (normal mode) and ESC O (application mode) start the arrows.
            if (c == '[' || c == 'O') {
                pending_ += c;
            } else {
                // This ESC began no arrow, so it is dropped and the byte is read afresh: ESC q
                // gives Quit, and ESC ESC [ A still gives Forward60.
                pending_.clear();
                if (c == kEscape)
                    pending_ = c;
                else if (PlainKey(c, &key))
                    keys.push_back(key);
            }
            continue;
        }
        pending_ += c;
        // Parameters are collected until a final byte. The limit of 16 bytes keeps a sequence that
        // never ends from swallowing all later keys.
        if (!EndsSequence(c) && pending_.size() < 16) continue;
        // Modified arrows (ESC [ 1 ; 5 C) count as the arrow itself.
        if (EndsSequence(c) && ArrowKey(c, &key)) keys.push_back(key);
        // Finished sequences that are no arrow, such as ESC [ 3 ~, end here without a key.
        pending_.clear();
    }
    return keys;
}

KeyModeScope::KeyModeScope() : active_(platform::EnterKeyMode()) {}

KeyModeScope::~KeyModeScope()
{
    // Runs whether or not key mode was entered; active_ is not consulted.
    platform::RestoreTerminal();
}

}  // namespace velmidi::host
