#pragma once
// The rate conversion after the plug-in, for a rate its renderers cannot
// give (they play 44100 or 48000 Hz): libsoxr, at high quality, fed the
// decoder's frames as they come.

#include <cstddef>
#include <cstdint>
#include <vector>

struct soxr;

namespace velmidi::host {

class Resampler {
public:
    // Interleaved doubles at full scale +-1.0. Throws HostError(OutputFailed)
    // when libsoxr refuses the pair of rates.
    Resampler(std::uint32_t fromRate, std::uint32_t toRate, std::uint32_t channels);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // The frames at the new rate that these input frames complete; the
    // returned block is valid until the next call.
    const std::vector<double>& Convert(const double* samples, std::size_t frames);
    // What is still held inside the filter, once the input has ended.
    const std::vector<double>& Drain();
    std::size_t Frames() const { return out_.size() / channels_; }  // of the last block returned

private:
    const std::vector<double>& Run(const double* samples, std::size_t frames);

    soxr* soxr_ = nullptr;
    double ratio_;
    std::uint32_t channels_;
    std::vector<double> out_;
};

}  // namespace velmidi::host
