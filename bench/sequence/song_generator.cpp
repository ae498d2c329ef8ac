// Writes the benchmark songs: notes and volume changes at steady ticks.

#include "song_generator.h"

#include "smf_bytes.h"

namespace velmidi::bench {
namespace {

// Writes a whole song track by track, sharing the requested events among the tracks. The track
// number picks the channel and key and, when staggered, the first delta and the pace. PutTrack
// repeats a cycle of four channel events and fills in the chunk length once the track's size is
// known.
void PutTrack(std::vector<std::uint8_t>& out, std::uint32_t track, std::uint32_t events, Timing timing)
{
    bool staggered = timing == Timing::Staggered;
    // Staggered paces run from 7 to 17 ticks: track 12 gets 7 + 1 = 8.
    std::uint8_t pace = static_cast<std::uint8_t>(staggered ? 7 + track % 11 : 10);
    out.insert(out.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 0});
    std::size_t start = out.size();
    if (track == 0) out.insert(out.end(), {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
    std::uint8_t channel = static_cast<std::uint8_t>(track & 0x0F);
    std::uint8_t key = static_cast<std::uint8_t>(36 + track % 48);
    for (std::uint32_t i = 0; i < events; ++i) {
        // Deltas stay at 63 or less, so each fits in one byte without variable-length coding.
        std::uint8_t delta = static_cast<std::uint8_t>(staggered && i == 0 ? track % 64 : pace);
        std::uint8_t noteOn = static_cast<std::uint8_t>(0x90 | channel);
        std::uint8_t control = static_cast<std::uint8_t>(0xB0 | channel);
        switch (i % 4) {
            case 0:
                out.insert(out.end(), {delta, noteOn, key, 100});
                break;
            case 1:
                out.insert(out.end(), {0, static_cast<std::uint8_t>(key + 4), 100});
                break;
            case 2:
                // Still under the note-on status from case 0; velocity 0 makes it a note-off.
                out.insert(out.end(), {pace, key, 0});
                break;
            default:
                out.insert(out.end(), {0, control, 7, 100});
                break;
        }
    }
    out.insert(out.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::uint32_t length = static_cast<std::uint32_t>(out.size() - start);
    // start is the index just past the length field, so these four bytes land on the zeros written
    // there, high byte first.
    for (int i = 0; i < 4; ++i) out[start - 4 + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
}

}  // namespace

std::vector<std::uint8_t> MakeSong(std::uint32_t tracks, std::uint32_t events, Timing timing)
{
    std::vector<std::uint8_t> out = SmfHeader(tracks);
    out.reserve(out.size() + std::size_t{events} * 4 + std::size_t{tracks} * 20);
    for (std::uint32_t t = 0; t < tracks; ++t) {
        // The first events % tracks tracks take one more: 10 events over 4 tracks give 3, 3, 2, 2.
        // tracks must not be zero.
        std::uint32_t share = events / tracks + (t < events % tracks ? 1 : 0);
        PutTrack(out, t, share, timing);
    }
    return out;
}

}  // namespace velmidi::bench
