// The line velmidi render prints for a song it wrote.
#include <cstdio>

#include "host/render.h"
#include "hosting/song_time.h"

namespace velmidi::host {

std::string Summary(const RenderResult& result)
{
    const double seconds = static_cast<double>(result.frames) / result.sampleRate;
    // The speed is the audio delivered against the time the run took: audio
    // rendered only to be dropped before --from is part of the cost, not of
    // what was delivered.
    char speed[32];
    std::snprintf(speed, sizeof speed, "%.1fx", result.wallSeconds > 0 ? seconds / result.wallSeconds : 0.0);
    std::string line = result.pathTaken + ", " + FormatSongTime(seconds) + ", " +
                       std::to_string(result.frames) + " frames, " + std::to_string(result.sampleRate) +
                       " Hz " + FormatName(result.format);
    if (result.renderedRate != 0 && result.renderedRate != result.sampleRate)
        line += ", rendered at " + std::to_string(result.renderedRate) + " Hz, resampled to " +
                std::to_string(result.sampleRate) + " Hz";
    line += std::string(", ") + speed + " real time";
    if (result.clippedSamples != 0) line += ", " + std::to_string(result.clippedSamples) + " samples clipped";
    return line;
}

}  // namespace velmidi::host
