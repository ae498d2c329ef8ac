#pragma once
// Rendering songs to WAV files through the plug-in: one song (render_song),
// the summary line, and several songs side by side (batch).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/audio_format.h"
#include "host/audio_writer.h"
#include "host/session.h"
#include "host/song_tree.h"
#include "hosting/exit_codes.h"
#include "hosting/renderer_variables.h"

namespace velmidi::host {

struct RenderOptions {
    std::uint32_t sampleRate = 0;       // of the output; 0 = the plug-in's choice
    FormatRequest format;               // --format; the rest comes from the output name
    std::optional<double> fromSeconds;  // song time where the audio kept starts
    // With fromSeconds: the song is rendered from its start and what lies
    // before fromSeconds dropped, for audio bit for bit that of a straight
    // render, instead of moving the renderers there at once (notes held
    // there are struck again).
    bool renderUpToFrom = false;
    std::optional<double> toSeconds;  // song time at which rendering stops
    bool showProgress = true;
    bool numberClashingNames = false;  // batch: NAME-2.wav for a second song NAME, instead of a refusal
    bool allowMissingPorts = false;    // a split song's failed port is a warning, not a failure
    double stallTimeoutSeconds = 30;   // no progress this long stops the renderers; 0 = wait for ever
    double maxOverrunSeconds = 60;     // a stream this far past the song's length is stopped
    RendererVariables songVariables;   // set for this song's renderers alone, around its Open
    bool tellNotes = true;  // batch: the renderers' notes (a fallback, instruments missing); not under -q
};

struct RenderResult {
    std::filesystem::path output;
    std::string pathTaken;           // "direct", "split into 3 ports", ...
    std::uint32_t sampleRate = 0;    // of the output
    std::uint32_t renderedRate = 0;  // the renderers'; resampled to sampleRate when it differs
    AudioFormat format;
    std::uint64_t frames = 0;  // frames written
    double wallSeconds = 0;    // the whole run, the audio dropped before --from included
    std::uint64_t clippedSamples = 0;
    std::vector<std::string> warnings;  // written all the same, but not all of the song
};

// Renders song to output. Throws HostError with the song named in the message.
RenderResult RenderSong(Session& session, const std::filesystem::path& song,
                        const std::filesystem::path& output, const RenderOptions& options);
// NAME.wav in the current folder for song NAME.mid, or the extension of the
// container --format names.
std::filesystem::path DefaultOutputName(const std::filesystem::path& song, const FormatRequest& format);
// "direct, 3:07.4, 8262000 frames, 44100 Hz 16-bit PCM, 31.2x real time"
std::string Summary(const RenderResult& result);
// OUTDIR/SUBFOLDER/NAME.wav for every song, jobs at a time; one line per song and a
// total. Returns the exit status: Ok, or SomeSongsFailed.
ExitCode RenderBatch(Session& session, const std::vector<BatchSong>& songs,
                     const std::filesystem::path& outputFolder, unsigned jobs, const RenderOptions& options);

}  // namespace velmidi::host
