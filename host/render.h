#pragma once
// Rendering songs to WAV files through the plug-in: one song (render_song),
// the summary line, and several songs side by side (batch).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/exit_codes.h"
#include "host/session.h"
#include "host/wav_writer.h"

namespace velmidi::host {

enum class OutputFormat { Native, Pcm16, Pcm24, Float };

struct RenderOptions {
    std::uint32_t sampleRate = 0;  // requested; 0 = the plug-in's choice
    OutputFormat format = OutputFormat::Native;
    std::optional<double> fromSeconds;  // song time; earlier audio is rendered and dropped
    std::optional<double> toSeconds;    // song time at which rendering stops
    bool showProgress = true;
};

struct RenderResult {
    std::filesystem::path output;
    std::string pathTaken;  // "direct", "split into 3 ports", ...
    std::uint32_t sampleRate = 0;
    SampleFormat format = SampleFormat::Pcm16;
    std::uint64_t frames = 0;          // frames written
    std::uint64_t renderedFrames = 0;  // frames pulled from the decoder, dropped ones included
    double wallSeconds = 0;
    std::uint64_t clippedSamples = 0;
    std::string note;  // e.g. why the rate differs from the one asked for
};

// Renders song to output. Throws HostError with the song named in the message.
RenderResult RenderSong(Session& session, const std::filesystem::path& song,
                        const std::filesystem::path& output, const RenderOptions& options);
// "direct, 3:07.4, 8262000 frames, 44100 Hz 16-bit PCM, 31.2x real time"
std::string Summary(const RenderResult& result);
// OUTDIR/NAME.wav for every song, jobs at a time; one line per song and a
// total. Returns the exit status: Ok, or SomeSongsFailed.
ExitCode RenderBatch(Session& session, const std::vector<std::filesystem::path>& songs,
                     const std::filesystem::path& outputFolder, unsigned jobs, const RenderOptions& options);

}  // namespace velmidi::host
