#pragma once
// The renderer program's exit codes, one per kind of failure, so a user (or a
// test) can tell from the code alone what went wrong.

namespace velmidi::synth {

inline constexpr int kExitOk = 0;       // played, or the plug-in went away
inline constexpr int kExitUsage = 2;    // bad command line
inline constexpr int kExitSong = 3;     // the MIDI file cannot be read or is not a song
inline constexpr int kExitLink = 4;     // the plug-in's answer event or process cannot be opened
inline constexpr int kExitObjects = 5;  // the request event or the shared memory cannot be made

}  // namespace velmidi::synth
