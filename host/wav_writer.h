#pragma once
// Writing the rendered audio as a WAV file through libsndfile. The file is
// written under a temporary name beside the target and renamed only when
// complete, so the target name never holds half a song.

#include <cstdint>
#include <filesystem>
#include <string>

struct sf_private_tag;

namespace velmidi::host {

enum class SampleFormat { Pcm16, Pcm24, Float, Double };

const char* SampleFormatName(SampleFormat format);  // "16-bit PCM", ...

class WavWriter {
public:
    // Claims the temporary file now, so that an unwritable folder is reported
    // before any rendering. Throws HostError(OutputFailed).
    explicit WavWriter(std::filesystem::path target);
    ~WavWriter();  // removes the temporary file unless committed
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // expectedFrames: a generous guess of the length; a file that may pass
    // 4 GB is written as RF64, every other as plain WAV.
    void Open(std::uint32_t sampleRate, std::uint32_t channels, SampleFormat format,
              std::uint64_t expectedFrames);
    // Interleaved samples, full scale at +-1.0. Integer formats round and
    // clip; the clipped samples are counted.
    void Write(const double* samples, std::size_t frames);
    void Commit();  // completes the file and renames it to the target
    std::uint64_t ClippedSamples() const { return clipped_; }
    const std::filesystem::path& Target() const { return target_; }

private:
    [[noreturn]] void Fail(const std::string& what);
    void WriteInts(const double* samples, std::size_t count, double scale, std::int32_t low,
                   std::int32_t high, int shift);

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    sf_private_tag* file_ = nullptr;
    SampleFormat format_ = SampleFormat::Pcm16;
    std::uint32_t channels_ = 2;
    std::uint64_t clipped_ = 0;
    bool committed_ = false;
};

}  // namespace velmidi::host
