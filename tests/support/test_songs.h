#pragma once
// Small songs that more than one area's tests play end to end, each built
// from bytes so that the case shows here.

#include "support/smf_builder.h"

namespace velmidi::testing {

// One port, a GM System On at tick 0, one note from 500 ms to 1500 ms (120 bpm, 480 ticks).
Bytes OneNoteSong();
// Four ports of four channels, each holding an eight-note chord at full
// velocity for 500 ms: their mix goes well past full scale.
Bytes LoudChordSong();
// Two tracks on ports 0 and 1 and no reset: a note on port 0 at 0 ms, one on port 1 at 500 ms.
Bytes TwoPortSong();

// One port with a GS reset and a new note every 250 ms for 4 s (120 bpm, 480
// ticks): every stretch of it sounds different, so a shifted frame shows.
Bytes ScaleSong();

// Notes for seconds seconds on one port, a new one every half second (120
// bpm, 480 ticks): far more audio than a pipe holds, for a run to outlast.
Bytes NotesFor(int seconds);

// A song whose first note comes leadInMs after its start (120 bpm, 480
// ticks): one half-second note on each port from 0 up to ports - 1, with a
// GM System On at tick 0 when asked for.
Bytes LeadInSong(std::uint32_t leadInMs, bool reset, int ports);

// The ways Open can take a lead-in song, and the settings that lead there.
struct LeadInPath {
    const char* name;
    bool reset;
    int ports;
    int multiportMode;
};
inline constexpr LeadInPath kLeadInPaths[] = {
    {"direct: a reset and one port", true, 1, 0},
    {"split: one port, no reset", false, 1, 0},
    {"split: two ports mixed", true, 2, 0},
    {"mode 1: two ports in one file", false, 2, 1},
};
inline constexpr std::uint32_t kLeadInsMs[] = {500, 2000, 5000, 10000};

}  // namespace velmidi::testing
