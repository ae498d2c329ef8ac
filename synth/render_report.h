#pragma once
// What the renderer tells about the song it played: the engine, the
// SoundFont, why it fell back or failed, the instruments the SoundFont lacked.
// A host that wants it names a file in VELMIDI_REPORT and the renderer
// appends lines there, one renderer after another (a split song has several):
//   engine fluidsynth|tone
//   soundfont PATH
//   fallback REASON          the default SoundFont did not load; the tone engine played
//   failed MESSAGE           the song could not be played as asked
//   missing BANK PROGRAM     one line per instrument the SoundFont lacks
// Without a report file, the renderer says the same on stderr.

#include <string>
#include <utility>
#include <vector>

#include "synth/renderer_config.h"

namespace velmidi::synth {

// Appends text (whole lines) to path in one write; nothing when path is empty.
void AppendReport(const std::string& path, const std::string& text);
// The line on instruments the SoundFont lacked, for stderr or the host:
// "12 instruments missing from the SoundFont, played with bank 0 instead".
std::string MissingInstrumentsLine(std::size_t count);
// At the end of the program: the missing instruments into the report, or
// one line on stderr under programName unless the log is quiet.
void ReportMissingInstruments(const RendererConfig& config, const std::string& programName,
                              const std::vector<std::pair<int, int>>& missing);

}  // namespace velmidi::synth
