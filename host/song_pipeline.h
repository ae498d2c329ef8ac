#pragma once
// One song on its way to the speakers: filesrc, the velmididec element in
// this process, conversion, volume and the audio sink, as one GStreamer
// pipeline. velmidi play makes one per song.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hosting/exit_codes.h"

namespace velmidi::host {

// GStreamer and velmididec for as long as it lives: the element built or
// installed with velmidi (beside it, or in ../lib/gstreamer-1.0/), else the
// one the GStreamer registry knows. Throws HostError(NoPlugin) when there is
// none. Every pipeline must be gone before it goes: GStreamer is shut down
// then, and cannot be started again in this process.
class ElementScope {
public:
    ElementScope();
    ~ElementScope();
    ElementScope(const ElementScope&) = delete;
    ElementScope& operator=(const ElementScope&) = delete;
};

// What the pipeline has come to since it was last asked.
enum class SongState : std::uint8_t {
    Playing = 0,      // or paused: still going
    Ended = 1,        // played to the end
    Failed = 2,       // the song could not be played (error() says why)
    AudioFailed = 3,  // the audio output failed (error() says why)
};

struct PipelineParts;  // the GStreamer objects, kept out of this header

class SongPipeline {
public:
    // sink: a GStreamer description ("autoaudiosink", "wavenc ! filesink
    // location=x.wav"); settings: "Key=Value" for the element. Throws
    // HostError(Usage) for a sink description GStreamer cannot build.
    SongPipeline(const std::filesystem::path& song, const std::string& sink,
                 const std::vector<std::string>& settings, double volume);
    // Stops the pipeline: the element's renderers and temporary files go with it.
    ~SongPipeline();
    SongPipeline(const SongPipeline&) = delete;
    SongPipeline& operator=(const SongPipeline&) = delete;

    void Start();
    SongState Poll();  // takes every message waiting on the bus
    const std::string& Error() const { return error_; }
    ExitCode ErrorCode() const { return errorCode_; }  // what a failed song ends the run with
    void TogglePause();
    bool Paused() const { return paused_; }
    void SeekBy(double seconds);     // from where it plays now, kept within the song
    void SetVolume(double volume);   // 1.0: as rendered
    double PositionSeconds() const;  // -1 when unknown
    double DurationSeconds() const;  // -1 when unknown
    const std::string& PathTaken() const { return pathTaken_; }  // "direct", ...; empty until told
    // The element's warnings (a cut, a port lost) since the last call, each once.
    std::vector<std::string> TakeWarnings() { return std::move(warnings_); }

private:
    void TakeError(void* message);

    std::unique_ptr<PipelineParts> parts_;
    std::filesystem::path song_;
    std::string error_;
    ExitCode errorCode_ = ExitCode::Ok;
    std::string pathTaken_;
    std::vector<std::string> warnings_;
    bool paused_ = false;
    bool startFailed_ = false;  // the pipeline refused to start
    bool silentSink_ = false;   // autoaudiosink found nothing and plays into a fake sink
    std::string sinkWarning_;   // the sink's last warning: why it found no output
};

}  // namespace velmidi::host
