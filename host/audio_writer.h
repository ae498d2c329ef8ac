#pragma once
// Writing the rendered audio through libsndfile, to the place the output
// target names. A file is written under a temporary name beside it and
// renamed only when complete, so the name never holds half a song; a stream
// (stdout, a FIFO, a character device) gets the audio as it comes.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/audio_format.h"
#include "host/output_target.h"
#include "host/wav_header.h"
#include "platform/platform.h"

struct sf_private_tag;

namespace velmidi::host {

// The song's words for the output's tags (UTF-8; empty ones are left out).
struct AudioTags {
    std::string title;
    std::string copyright;
    std::string comment;
    std::string encoder;  // the program that wrote the file
};

class AudioWriter {
public:
    // Claims the temporary file now, so that an unwritable folder is
    // reported before any rendering. Throws HostError(OutputFailed).
    explicit AudioWriter(OutputTarget target);
    ~AudioWriter();  // removes the temporary file unless committed
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    // format.encoding resolved (not Native). expectedFrames: a generous guess
    // of the length; a WAV file that may pass 4 GB is written as RF64.
    void Open(std::uint32_t sampleRate, std::uint32_t channels, const AudioFormat& format,
              std::uint64_t expectedFrames, const AudioTags& tags = {});
    // Interleaved samples, full scale at +-1.0. Integer PCM rounds and
    // clips; the clipped samples are counted.
    void Write(const double* samples, std::size_t frames);
    void Commit();  // completes the file and puts it in place
    std::uint64_t ClippedSamples() const { return clipped_; }
    const OutputTarget& Target() const { return target_; }

    // The byte sink libsndfile writes a stream's samples through.
    // Stdout and streams go through stream, whose waits end at a stop request;
    // a file behind a header of our own goes through file.
    struct Sink {
        std::FILE* file = nullptr;
        platform::Handle stream = nullptr;                              // owned
        std::int64_t position = 0;                                      // bytes written
        platform::StreamResult failure = platform::StreamResult::Done;  // why the stream took no more
        bool elsewhere = false;  // a seek back was refused: writes are dropped until one to the end
    };

private:
    [[noreturn]] void Fail(const std::string& what);
    void OpenWithLibsndfile(int sndfileFormat, std::uint32_t sampleRate, std::uint32_t channels);
    void OpenBehindOwnHeader(std::uint32_t sampleRate, std::uint32_t channels);
    void OpenStream();
    void SetQuality();
    void SetTags();
    WavInfo OwnHeaderInfo() const;
    void FinishOwnHeader();
    void WriteInts(const double* samples, std::size_t count, double scale, std::int32_t low,
                   std::int32_t high, int shift);

    OutputTarget target_;
    std::filesystem::path temporary_;
    sf_private_tag* file_ = nullptr;
    Sink sink_;                      // own-header and raw streams: libsndfile writes raw samples here
    std::int64_t headerStart_ = -1;  // where the own header begins in the sink, -1 if it cannot be rewritten
    std::uint64_t framesWritten_ = 0;
    AudioFormat format_;
    AudioTags tags_;
    std::uint32_t sampleRate_ = 44100;
    std::uint32_t channels_ = 2;
    bool ownHeader_ = false;
    std::uint64_t clipped_ = 0;
    bool committed_ = false;
};

}  // namespace velmidi::host
