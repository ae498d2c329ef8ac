#pragma once
// What the plug-in will make of a song, worked out with the project's own
// sequence and census code: the port census, the song marks and the path
// Open takes under the current settings. Used by inspect, and by render to
// check its input and describe the path it took.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "mox/mox.h"
#include "renderer/renderer.h"
#include "split/split.h"

namespace velmidi::host {

inline constexpr std::uint64_t kMaxSongBytes = 256u << 20;  // far beyond any real MIDI file

// The whole file. Throws HostError(SongUnreadable) naming the file and the reason.
std::vector<std::uint8_t> ReadSongFile(const std::filesystem::path& song);

struct SongFacts {
    std::uint16_t format = 0;
    std::int32_t trackCount = 0;
    std::uint16_t division = 0;           // ticks per quarter note
    std::int32_t eventCount = 0;          // merged events
    std::int32_t endTimeMs = 0;           // song length
    std::int32_t loopTimeMs = -1;         // -1 = no loop start
    split::PortCensus census;             // per port, as in split mode
    std::int32_t multiportSetting = -1;   // MultiportMode as validated
    std::int32_t mode = 0;                // resolved: 0 split per port, 1 one renderer
    bool direct = false;                  // Open plays the song's own file
    std::vector<sequence::SongCut> cuts;  // what the merge leaves out, in the order found
    std::int32_t wholeFileEndMs = 0;      // the last event with no silence cut: where a renderer ends
    bool skipSilence = false;             // SkipSilence as read: the stream starts at the first note
};
// The song time the decoder's stream covers, in ms: the whole song, or with
// skipped silence the song from its first note on. Every path's stream is
// that long, whatever position its first frame is counted from.
std::int32_t StreamLengthMs(const SongFacts& facts);
// Where the stream starts in song time, in ms: the first note when silence is skipped, else 0.
std::int32_t StreamLeadInMs(const SongFacts& facts);
// True when the song holds nothing to render: no note sounds in the merged
// list, or it lasts 0 ms. render, inspect and the element refuse it alike.
bool HasNothingToPlay(const SongFacts& facts);
// A division with its top bit set counts SMPTE frames; the loader reads it as
// ticks per quarter note all the same, so the song plays at another speed.
bool HasSmpteDivision(const SongFacts& facts);
// What inspect and render say of it, e.g. "its timing is in SMPTE frames (25
// frames a second, 40 ticks a frame) and is not honoured: ...".
std::string DescribeSmpteTiming(const SongFacts& facts);
// One line on a cut: what, where (track, byte of the file, song time), what is lost.
std::string DescribeCut(const sequence::SongCut& cut);

// Throws HostError(NotMidi) when the loader does not accept the bytes.
SongFacts InspectSong(const std::vector<std::uint8_t>& bytes, const std::filesystem::path& song,
                      mox::IMoxConfig* store);
// The same under settings read beforehand: touches no store, so it may run
// on another thread beside the plug-in's Open.
SongFacts InspectSong(const std::vector<std::uint8_t>& bytes, const std::filesystem::path& song,
                      const renderer::RenderSettings& settings);
// One line on the path Open takes, e.g. "split into 3 ports, mixed".
std::string DescribePath(const SongFacts& facts);
const char* SysExMakerName(split::SysExMaker maker);

}  // namespace velmidi::host
