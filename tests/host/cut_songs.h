#pragma once
// Songs whose merge drops something, one cut each.

#include "support/smf_builder.h"

namespace velmidi::testing {

inline constexpr std::uint32_t kTicksPerSecond = 960;  // 120 bpm, 480 ticks a quarter

// A note at the start, and another after a 70 s gap: the merge ends the song
// after 60 s with no note sounding, so the second is not played.
inline Bytes GapSong()
{
    return SmfBuilder(0, 480)
        .Track({Delta(0), NoteOn(0, 60, 100), Delta(480), NoteOff(0, 60), Delta(70 * kTicksPerSecond),
                NoteOn(0, 62, 100), Delta(480), NoteOff(0, 62), Delta(0), EndOfTrack()})
        .Build();
}

// A stray F8 (a real-time byte, which no track may hold) ends the track there.
inline Bytes StrayByteSong()
{
    return SmfBuilder(0, 480)
        .Track({Delta(0), NoteOn(0, 60, 100), Delta(480), NoteOff(0, 60), Bytes{0x00, 0xF8}, Delta(0),
                NoteOn(0, 62, 100), Delta(480), NoteOff(0, 62), Delta(0), EndOfTrack()})
        .Build();
}

}  // namespace velmidi::testing
