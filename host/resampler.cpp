// libsoxr behind the resampler: one stream per song, one thread, since a
// batch already renders songs side by side.
#include "host/resampler.h"

#include <soxr.h>

#include <cmath>
#include <string>

#include "hosting/exit_codes.h"

namespace velmidi::host {

// Opens the libsoxr stream that later Run calls feed. ratio_ is output frames per input frame and
// serves only to size buffers; libsoxr gets the two rates themselves.
Resampler::Resampler(std::uint32_t fromRate, std::uint32_t toRate, std::uint32_t channels)
    : ratio_(static_cast<double>(toRate) / fromRate), channels_(channels)
{
    // Interleaved doubles on both sides, which is why Run steps its pointers by channels_ per
    // frame.
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    soxr_ = soxr_create(fromRate, toRate, channels, &error, &io, &quality, &runtime);
    if (soxr_ == nullptr || error != nullptr)
        throw HostError(ExitCode::OutputFailed, "cannot resample from " + std::to_string(fromRate) +
                                                    " Hz to " + std::to_string(toRate) + " Hz: " +
                                                    (error != nullptr ? error : "libsoxr refused") + ".");
}

Resampler::~Resampler()
{
    soxr_delete(soxr_);
}

const std::vector<double>& Resampler::Run(const double* samples, std::size_t frames)
{
    // Room for what these frames make and what the filter held back.
    const std::size_t room = static_cast<std::size_t>(std::ceil(frames * ratio_)) + 4096;
    // room counts frames, out_ counts doubles: 1000 stereo frames from 44100 to 96000 Hz give 2177
    // + 4096 = 6273 frames, so 12546 doubles.
    out_.resize(room * channels_);
    std::size_t made = 0;
    for (;;) {
        std::size_t used = 0;
        std::size_t done = 0;
        const soxr_error_t error = soxr_process(soxr_, samples, frames, &used, out_.data() + made * channels_,
                                                out_.size() / channels_ - made, &done);
        if (error != nullptr)
            throw HostError(ExitCode::OutputFailed, std::string("resampling failed: ") + error + ".");
        made += done;
        // libsoxr may take only part of the input, so the next pass starts at the first frame not
        // yet used.
        if (samples != nullptr) {
            samples += used * channels_;
            frames -= used;
        }
        // A full buffer may mean more output is waiting, so it doubles and asks again, even with
        // no input left.
        const bool full = made == out_.size() / channels_;
        if (!full && (samples == nullptr ? done == 0 : frames == 0)) break;
        if (full) out_.resize(out_.size() * 2);
    }
    out_.resize(made * channels_);
    return out_;
}

const std::vector<double>& Resampler::Convert(const double* samples, std::size_t frames)
{
    return Run(samples, frames);
}

// Null input tells libsoxr the stream has ended, so this comes after the last Convert.
const std::vector<double>& Resampler::Drain()
{
    return Run(nullptr, 0);
}

}  // namespace velmidi::host
