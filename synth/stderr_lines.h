#pragma once
// The lines the renderer tells on stderr. A host that renders several songs
// at once names each renderer's song (VELMIDI_SONG), and every line then
// starts with that name, so that one song's lines can be told from another's.

#include <string>

namespace velmidi::synth {

// Set once, before the first line; empty: lines start with who alone.
void SetSongName(const std::string& name);
// "SONG: who: text" (or "who: text") as one line, written at once so that
// the lines of FluidSynth's threads never mix within a line.
void TellLine(const std::string& who, const std::string& text);

}  // namespace velmidi::synth
