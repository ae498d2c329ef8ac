// The WAV writer: libsndfile under a temporary name, renamed when complete.
#include "host/wav_writer.h"

#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <random>
#include <system_error>
#include <vector>

#include "host/exit_codes.h"
#include "host/temporary_name.h"

namespace velmidi::host {
namespace {

// Gives only the sample encoding; Open combines it with the container, WAV or RF64.
int SubFormat(SampleFormat format)
{
    switch (format) {
        case SampleFormat::Pcm16:
            return SF_FORMAT_PCM_16;
        case SampleFormat::Pcm24:
            return SF_FORMAT_PCM_24;
        case SampleFormat::Float:
            return SF_FORMAT_FLOAT;
        case SampleFormat::Double:
            return SF_FORMAT_DOUBLE;
    }
    return SF_FORMAT_PCM_16;
}

}  // namespace

const char* SampleFormatName(SampleFormat format)
{
    switch (format) {
        case SampleFormat::Pcm16:
            return "16-bit PCM";
        case SampleFormat::Pcm24:
            return "24-bit PCM";
        case SampleFormat::Float:
            return "32-bit float";
        case SampleFormat::Double:
            return "64-bit float";
    }
    return "?";
}

WavWriter::WavWriter(std::filesystem::path target) : target_(std::move(target))
{
    std::error_code error;
    const auto folder = target_.parent_path().empty() ? std::filesystem::path(".") : target_.parent_path();
    if (!std::filesystem::is_directory(folder, error))
        throw HostError(ExitCode::OutputFailed, "the output folder " + folder.string() +
                                                    " does not exist; create it first or choose another.");
    std::random_device random;
    // Up to eight random names are tried. If all are taken, temporary_ stays empty, the stream
    // below cannot open, and the constructor throws. An error while looking counts as "not there",
    // leaving the claim itself to find out whether the folder can be written.
    for (int attempt = 0; attempt < 8 && temporary_.empty(); ++attempt) {
        auto candidate = folder / HiddenTemporaryName(target_, random());
        if (!std::filesystem::exists(candidate, error)) temporary_ = std::move(candidate);
    }
    // Creates the file empty and closes it when the constructor returns; Open later opens the same
    // name for writing.
    std::ofstream claim(temporary_, std::ios::binary);
    if (temporary_.empty() || !claim) {
        temporary_.clear();
        throw HostError(ExitCode::OutputFailed,
                        "cannot write into " + folder.string() +
                            " (permission denied or read-only); choose another output "
                            "folder.");
    }
}

// The handle is closed before the file is removed. After a successful Commit, file_ is null and
// committed_ is set, so neither step runs.
WavWriter::~WavWriter()
{
    if (file_ != nullptr) sf_close(file_);
    std::error_code ignored;
    if (!committed_ && !temporary_.empty()) std::filesystem::remove(temporary_, ignored);
}

void WavWriter::Fail(const std::string& what)
{
    // With no open handle, libsndfile is asked for its general last error, which is where a failed
    // sf_open leaves its reason.
    throw HostError(ExitCode::OutputFailed,
                    what + " " + target_.string() + ": " +
                        (file_ != nullptr ? sf_strerror(file_) : sf_strerror(nullptr)) +
                        " (is the disk full?)");
}

// Call once, after construction and before Write, which relies on the format_, channels_ and file_
// set here.
void WavWriter::Open(std::uint32_t sampleRate, std::uint32_t channels, SampleFormat format,
                     std::uint64_t expectedFrames)
{
    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = static_cast<int>(channels);
    // Plain WAV is what every reader takes; only a song that may outgrow
    // its 32-bit sizes is written as RF64.
    const std::uint64_t sampleBytes = format == SampleFormat::Double  ? 8
                                      : format == SampleFormat::Pcm16 ? 2
                                                                      : 4;
    // The limit is 3 GiB, well short of the 4 GiB that 32-bit sizes allow, because expectedFrames
    // is a guess. For 16-bit stereo, at 4 bytes a frame, it is passed after 805306368 frames,
    // about five hours at 44100 Hz.
    const bool large = expectedFrames * channels * sampleBytes > (std::uint64_t{3} << 30);
    info.format = (large ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | SubFormat(format);
    format_ = format;
    channels_ = channels;
    file_ = sf_open(temporary_.c_str(), SFM_WRITE, &info);
    if (file_ == nullptr) Fail("cannot start writing");
    // Lets libsndfile turn the file into plain WAV on closing if it stayed small enough after all.
    // It has to be set before any samples are written.
    if (large) sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
}

// Scales, rounds and clips to low..high, then moves the value to the top of a 32-bit int, where
// libsndfile expects the significant bits. For 16 bits, 0.5 becomes 16384 and is stored as 16384 *
// 65536 = 1073741824.
void WavWriter::WriteInts(const double* samples, std::size_t count, double scale, std::int32_t low,
                          std::int32_t high, int shift)
{
    std::vector<int> ints(count);
    for (std::size_t i = 0; i < count; ++i) {
        double v = std::nearbyint(samples[i] * scale);
        // Tested after rounding: for 16 bits, +1.0 gives 32768 and is clipped to 32767, while -1.0
        // gives -32768 and fits. NaN becomes silence and is counted as clipped too.
        if (v < low || v > high || std::isnan(v)) {
            ++clipped_;
            v = std::isnan(v) ? 0 : v < low ? low : high;
        }
        // Multiplied rather than shifted, since v may be negative and a left shift of a negative
        // int is undefined before C++20. The clipping above keeps the product within an int.
        ints[i] = static_cast<int>(v) * (1 << shift);
    }
    // count is in samples but sf_writef_int works in frames, hence the division. Fewer frames
    // written than asked for is an error.
    if (sf_writef_int(file_, ints.data(), static_cast<sf_count_t>(count / channels_)) !=
        static_cast<sf_count_t>(count / channels_))
        Fail("writing failed for");
}

void WavWriter::Write(const double* samples, std::size_t frames)
{
    const std::size_t count = frames * channels_;
    switch (format_) {
        case SampleFormat::Pcm16:
            return WriteInts(samples, count, 32768.0, -32768, 32767, 16);
        case SampleFormat::Pcm24:
            return WriteInts(samples, count, 8388608.0, -8388608, 8388607, 8);
        case SampleFormat::Float: {
            // Narrowed to float without clipping, so peaks beyond 1.0 are kept and ClippedSamples
            // does not grow.
            std::vector<float> floats(samples, samples + count);
            if (sf_writef_float(file_, floats.data(), static_cast<sf_count_t>(frames)) !=
                static_cast<sf_count_t>(frames))
                Fail("writing failed for");
            return;
        }
        case SampleFormat::Double:
            if (sf_writef_double(file_, samples, static_cast<sf_count_t>(frames)) !=
                static_cast<sf_count_t>(frames))
                Fail("writing failed for");
            return;
    }
}

// Closing comes before the rename because it completes the header's sizes. If either fails,
// committed_ stays false and the destructor removes the temporary file.
void WavWriter::Commit()
{
    if (file_ != nullptr) {
        sf_write_sync(file_);
        const int closed = sf_close(file_);
        // Cleared before the result is looked at: sf_close has freed the handle, and neither Fail
        // nor the destructor may use it again.
        file_ = nullptr;
        if (closed != 0) Fail("cannot complete");
    }
    std::error_code error;
    // On POSIX this replaces an existing target in one step. Both names lie in the same folder, so
    // nothing is copied.
    std::filesystem::rename(temporary_, target_, error);
    if (error)
        throw HostError(ExitCode::OutputFailed,
                        "cannot put the finished file at " + target_.string() + ": " + error.message() + ".");
    committed_ = true;
}

}  // namespace velmidi::host
