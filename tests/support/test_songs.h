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

}  // namespace velmidi::testing
