// The audio writer: libsndfile into a temporary file renamed when complete,
// or straight into a stream; WAV headers of its own where libsndfile's would
// not stream or would make readers complain.
#include "host/audio_writer.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <system_error>

#include "host/wav_header.h"
#include "hosting/exit_codes.h"
#include "hosting/interrupt.h"
#include "hosting/temporary_name.h"
#include "hosting/text_utf.h"

namespace velmidi::host {
namespace {

using Sink = AudioWriter::Sink;

// Writes rendered audio to a file, a named stream or stdout. The constructor claims a temporary
// name beside a file target, Open picks one of three routes, Write converts the mix's doubles to
// the chosen encoding, and Commit completes the output and renames it into place. The routes are
// libsndfile on the temporary file, libsndfile through the Sink callbacks, or a WAV header made
// here with libsndfile writing bare samples behind it. Open must come before Write, and Commit
// last; without a Commit the destructor deletes the temporary file.
constexpr std::uint64_t kLargeWavBytes = std::uint64_t{3}
                                         << 30;  // beyond this a WAV may outgrow 32-bit sizes

int SubFormat(Encoding encoding)
{
    switch (encoding) {
        case Encoding::Pcm24:
            return SF_FORMAT_PCM_24;
        case Encoding::Float:
            return SF_FORMAT_FLOAT;
        case Encoding::Double:
            return SF_FORMAT_DOUBLE;
        default:
            break;
    }
    return SF_FORMAT_PCM_16;
}

// Gives both the size estimate in Open and the bits per sample in the WAV header, so 3 bytes
// become 24 bits there. The lossy formats carry Float and count as 4.
unsigned SampleBytes(Encoding encoding)
{
    return encoding == Encoding::Double  ? 8
           : encoding == Encoding::Pcm16 ? 2
           : encoding == Encoding::Pcm24 ? 3
                                         : 4;
}

// The PCM_16 beside FLAC is a placeholder: Open masks the subformat out and puts the real one in.
// Vorbis, Opus and MP3 keep the subformat given here, since it names their codec.
int MajorFormat(Container container)
{
    switch (container) {
        case Container::Flac:
            return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        case Container::Vorbis:
            return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        case Container::Opus:
            return SF_FORMAT_OGG | SF_FORMAT_OPUS;
        case Container::Mp3:
            return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
        case Container::Raw:
            return SF_FORMAT_RAW | SF_ENDIAN_LITTLE;
        case Container::Wav:
            break;
    }
    return SF_FORMAT_WAV;
}

// libsndfile sees a stream that only goes forward: a seek to where it already is succeeds.
// An encoder that goes back to complete its header at the end (FLAC's
// STREAMINFO, MP3's LAME frame) is refused, and what it writes there is
// dropped until it comes back to the end: libsndfile passes the refusal on
// to no encoder, and those bytes would land after the audio as garbage. A
// stream's header stays as it began, its lengths unknown, as sox writes one.
sf_count_t SinkLength(void* user)
{
    return static_cast<Sink*>(user)->position;
}

// The length equals the position, so an offset from the end and one from the current place come to
// the same. With 5000 bytes written, a seek to 0 returns -1 and sets elsewhere, so the writes that
// follow are swallowed; a seek to 5000 clears it, and bytes flow again.
sf_count_t SinkSeek(sf_count_t offset, int whence, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const sf_count_t wanted = whence == SEEK_SET ? offset : sink->position + offset;
    sink->elsewhere = wanted != sink->position;
    return sink->elsewhere ? -1 : wanted;
}

// The sink is opened for writing only; libsndfile's callback table still has a slot for reading,
// and 0 means end of data.
sf_count_t SinkRead(void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t SinkWrite(const void* data, sf_count_t bytes, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    // Claims success without moving the position, so the encoder carries on and its later seek
    // back to the end still matches.
    if (sink->elsewhere) return bytes;
    if (sink->stream != nullptr) {
        // libsndfile sees a short write; the writer's failure tells why.
        sink->failure = platform::WriteStream(sink->stream, data, static_cast<std::size_t>(bytes));
        // The position moves only when the whole block went out. The failure stays in the sink
        // because libsndfile's own error text cannot tell an interrupt from a reader that left;
        // Fail looks at it first.
        if (sink->failure != platform::StreamResult::Done) return 0;
        sink->position += bytes;
        return bytes;
    }
    // A plain file may take part of the block; the true count is returned so that libsndfile
    // notices the short write.
    const std::size_t written = std::fwrite(data, 1, static_cast<std::size_t>(bytes), sink->file);
    sink->position += static_cast<sf_count_t>(written);
    return static_cast<sf_count_t>(written);
}

// UTF-8 as Latin-1, for a tag that holds nothing else; what it lacks becomes '?'.
std::string Latin1Of(const std::string& utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            out += utf8[i];
        } else if ((byte == 0xC2 || byte == 0xC3) && i + 1 < utf8.size()) {
            // Bytes C2 and C3 lead the characters U+0080 to U+00FF. For "é", C3 A9, the low two
            // bits of C3 give C0 and the low six of A9 give 29, together E9, its Latin-1 code. The
            // index moves past the second byte here.
            out += static_cast<char>((byte & 0x03) << 6 | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
        } else if ((byte & 0xC0) != 0x80) {
            // Only a lead byte adds the '?'; continuation bytes match no branch and vanish, so a
            // three-byte character becomes one '?' and not three.
            out += '?';
        }
    }
    return out;
}

sf_count_t SinkTell(void* user)
{
    return static_cast<Sink*>(user)->position;
}

}  // namespace

// A stream or stdout needs nothing until Open. For a file, the temporary one goes into the
// target's own folder, because a rename cannot cross file systems. A bare "song.wav" has an empty
// parent path, which stands for the current folder.
AudioWriter::AudioWriter(OutputTarget target) : target_(std::move(target))
{
    if (target_.kind != TargetKind::File) return;
    std::error_code error;
    const auto folder =
        target_.file.parent_path().empty() ? std::filesystem::path(".") : target_.file.parent_path();
    if (!std::filesystem::is_directory(folder, error))
        throw HostError(ExitCode::OutputFailed, "the output folder " + folder.string() +
                                                    " does not exist; create it first or choose another.");
    // What a killed run left under this target's temporary names goes first.
    RemoveDeadWritersFiles(target_.file);
    std::random_device random;
    // Up to eight random names are tried and the first unused one is kept. The check matters
    // because opening the claim below would empty a file that already exists.
    for (int attempt = 0; attempt < 8 && temporary_.empty(); ++attempt) {
        auto candidate = folder / HiddenTemporaryName(target_.file, random());
        if (!std::filesystem::exists(candidate, error)) temporary_ = std::move(candidate);
    }
    // Creating the file now shows a read-only folder before any rendering is spent on it, and
    // holds the name until Open writes there.
    std::ofstream claim(temporary_, std::ios::binary);
    if (temporary_.empty() || !claim) {
        temporary_.clear();
        throw HostError(ExitCode::OutputFailed,
                        "cannot write into " + folder.string() +
                            " (permission denied or read-only); choose another output folder.");
    }
}

AudioWriter::~AudioWriter()
{
    // libsndfile goes first: closing it can still flush bytes through the callbacks, which need
    // the sink's file or stream open.
    if (file_ != nullptr) sf_close(file_);
    if (sink_.file != nullptr) std::fclose(sink_.file);
    if (sink_.stream != nullptr) platform::CloseHandle(sink_.stream);
    std::error_code ignored;
    if (!committed_ && !temporary_.empty()) std::filesystem::remove(temporary_, ignored);
}

// Throws on every path, so callers need no return after it. A failure recorded by the sink takes
// precedence, with its own exit code for an interrupt or a departed reader; otherwise libsndfile's
// text is the reason. With no open handle, sf_strerror(nullptr) reports the last failed open.
void AudioWriter::Fail(const std::string& what)
{
    const std::string shown = target_.kind == TargetKind::Stdout ? "stdout" : target_.given.string();
    if (sink_.failure == platform::StreamResult::Stopped)
        throw HostError(InterruptCode(),
                        "interrupted while writing to " + shown + "; the renderers are stopped.");
    if (sink_.failure == platform::StreamResult::ReaderGone)
        throw HostError(
            ExitCode::OutputClosed,
            "the reader of " + shown + " went away; the render is stopped and nothing is left behind.");
    // Compares with the exact words the opening code passes, so the two texts have to change
    // together; otherwise a failed start would get the hint about a full disk.
    const bool writing = what != "cannot start writing";
    const std::string reason = file_ != nullptr ? sf_strerror(file_) : sf_strerror(nullptr);
    const std::string name = target_.kind == TargetKind::Stdout ? "stdout" : target_.given.string();
    const std::string hint = !writing                           ? "."
                             : target_.kind == TargetKind::File ? " (is the disk full?)"
                                                                : " (did the reader of the stream go away?)";
    throw HostError(ExitCode::OutputFailed, what + " " + name + ": " + reason + hint);
}

void AudioWriter::Open(std::uint32_t sampleRate, std::uint32_t channels, const AudioFormat& format,
                       std::uint64_t expectedFrames, const AudioTags& tags)
{
    format_ = format;
    tags_ = tags;
    sampleRate_ = sampleRate;
    channels_ = channels;
    // The limit is 3 GiB, below the 4 GiB a 32-bit size can hold, to leave room for a render
    // longer than expected. Stereo 64-bit floats at 48000 Hz take 768000 bytes a second and cross
    // it after about 70 minutes; 16-bit samples take about four times as long.
    const bool large = expectedFrames * channels * SampleBytes(format.encoding) > kLargeWavBytes;
    const bool floating = format.encoding == Encoding::Float || format.encoding == Encoding::Double;
    int sndfileFormat = MajorFormat(format.container);
    if (format.container == Container::Wav && large) sndfileFormat = SF_FORMAT_RF64;
    // Swaps in the sample width for the containers that have one. The lossy ones are left out,
    // since replacing their subformat would replace the codec.
    if (format.container == Container::Wav || format.container == Container::Raw ||
        format.container == Container::Flac)
        sndfileFormat = (sndfileFormat & ~SF_FORMAT_SUBMASK) | SubFormat(format.encoding);
    // A streamed WAV takes this route at any size, as does a float WAV file below the limit.
    // Returning early skips SetQuality and SetTags: WAV has no quality, and the tags go into the
    // header made here.
    if (format.container == Container::Wav && (IsStreaming(target_) || (floating && !large))) {
        OpenBehindOwnHeader(sampleRate, channels);
        return;
    }
    OpenWithLibsndfile(sndfileFormat, sampleRate, channels);
    // The expected length is only an estimate; this lets libsndfile turn the RF64 file into an
    // ordinary WAV on closing if it stayed small enough.
    if (large) sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    // Both settings have to reach libsndfile before the first samples, while the encoder and its
    // header can still take them.
    SetQuality();
    SetTags();
}

// Vorbis comments for FLAC, Ogg and Opus, an INFO list for WAV, ID3 for MP3.
// libsndfile gives MP3 no copyright frame, so there it joins the comment,
// and LAME takes its texts as Latin-1.
void AudioWriter::SetTags()
{
    // Headerless samples have no place for texts.
    if (format_.container == Container::Raw) return;
    const bool mp3 = format_.container == Container::Mp3;
    std::string comment = tags_.comment;
    if (mp3 && !tags_.copyright.empty()) comment += (comment.empty() ? "" : "\n") + tags_.copyright;
    const std::pair<int, std::string> strings[] = {
        {SF_STR_TITLE, tags_.title},
        {SF_STR_COPYRIGHT, mp3 ? std::string() : tags_.copyright},
        {SF_STR_COMMENT, comment},
        {SF_STR_SOFTWARE, tags_.encoder},
    };
    for (const auto& [kind, text] : strings)
        if (!text.empty()) sf_set_string(file_, kind, (mp3 ? Latin1Of(text) : text).c_str());
}

// Used for the first header and again for the final one. Samples follow directly behind the
// header, so the rewritten one must be just as long; tags_ therefore has to stay unchanged between
// Open and Commit.
WavInfo AudioWriter::OwnHeaderInfo() const
{
    return {tags_.title, tags_.copyright, tags_.comment, tags_.encoder};
}

// libsndfile's one scale for every encoder: a compression level from 0
// (largest, best) to 1 (smallest). Vorbis and Opus code at a variable rate
// on their own; LAME is told to, since it starts at a constant one.
void AudioWriter::SetQuality()
{
    if (format_.quality < 0) return;
    // Lossy quality rises with size, so it is turned round: 6 becomes 0.4 and 10 becomes 0. FLAC
    // levels already run from large to small, so 5 is just divided by 8 and becomes 0.625.
    double level = 1.0 - static_cast<double>(format_.quality) / kLossyQualityBest;
    if (format_.container == Container::Flac)
        level = static_cast<double>(format_.quality) / kFlacLevelSmallest;
    if (format_.container == Container::Mp3) {
        // The command answers SF_FALSE even when it took; the mode read back tells.
        int mode = SF_BITRATE_MODE_VARIABLE;
        sf_command(file_, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
        if (sf_command(file_, SFC_GET_BITRATE_MODE, nullptr, 0) != SF_BITRATE_MODE_VARIABLE)
            Fail("cannot set a variable bit rate for");
        // LAME's VBR scale runs from 0 up to, not to, 10.
        level = std::min(level, 0.999);
    }
    if (sf_command(file_, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level) != SF_TRUE)
        Fail("cannot set the quality of");
}

void AudioWriter::OpenWithLibsndfile(int sndfileFormat, std::uint32_t sampleRate, std::uint32_t channels)
{
    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = static_cast<int>(channels);
    info.format = sndfileFormat;
    // CheckRateFits lets a rate of 0 through, meaning that none was asked for, so the rate
    // actually used is tested here again.
    const bool opusRate = sampleRate == 8000 || sampleRate == 12000 || sampleRate == 16000 ||
                          sampleRate == 24000 || sampleRate == 48000;
    if (!sf_format_check(&info) || (format_.container == Container::Opus && !opusRate))
        throw HostError(
            ExitCode::OutputFailed,
            "this system's libsndfile cannot write " + FormatName(format_) + " at " +
                std::to_string(sampleRate) + " Hz" +
                (format_.container == Container::Opus ? " (Opus takes 48000 Hz: add --rate 48000)" : "") +
                "; choose another --format.");
    if (IsStreaming(target_)) {
        OpenStream();
        // libsndfile copies the callback table, so it may be a local, but it keeps the pointer to
        // sink_, which must therefore outlive file_.
        SF_VIRTUAL_IO io{SinkLength, SinkSeek, SinkRead, SinkWrite, SinkTell};
        file_ = sf_open_virtual(&io, SFM_WRITE, &info, &sink_);
    } else {
        file_ = sf_open(temporary_.c_str(), SFM_WRITE, &info);
    }
    if (file_ == nullptr) Fail("cannot start writing");
}

// Sets sink_.stream for stdout or a named stream, and sink_.file for the temporary file of a WAV
// behind its own header. The other sink functions tell the two apart by which pointer is set.
void AudioWriter::OpenStream()
{
    if (target_.kind == TargetKind::Stdout) {
        // The audio goes out through a separate handle, so text still waiting in stdio's buffer
        // would otherwise land in the middle of it.
        std::fflush(stdout);
        sink_.stream = platform::OpenStandardStream(1);
        if (sink_.stream == nullptr) throw HostError(ExitCode::OutputFailed, "cannot write to stdout.");
    } else if (target_.kind == TargetKind::Stream) {
        platform::StreamResult opened = platform::StreamResult::Done;
        // A FIFO waits here for its reader, for as long as the user lets it.
        sink_.stream = platform::OpenStream(ToUtf16(target_.file.string()).c_str(), true, &opened);
        if (opened == platform::StreamResult::Stopped)
            throw HostError(InterruptCode(), "interrupted while waiting for a reader of " +
                                                 target_.given.string() + "; nothing was written.");
        if (sink_.stream == nullptr)
            throw HostError(ExitCode::OutputFailed,
                            "cannot open " + target_.given.string() + " for writing; check its permissions.");
    } else {
        // Opened as it is: a FIFO or device stays what it is and gets the bytes.
        sink_.file = std::fopen(temporary_.c_str(), "wb");
        if (sink_.file == nullptr)
            throw HostError(ExitCode::OutputFailed,
                            "cannot open " + target_.given.string() + " for writing; check its permissions.");
    }
    const std::int64_t at = sink_.stream != nullptr ? platform::StreamPosition(sink_.stream)
                                                    : std::int64_t{std::ftell(sink_.file)};
    // Only a sink that began at its very start may have its header rewritten. If stdout is
    // appended to a file that already holds 500 bytes, this becomes -1 and FinishOwnHeader leaves
    // those bytes alone.
    headerStart_ = at == 0 ? 0 : -1;
}

void AudioWriter::OpenBehindOwnHeader(std::uint32_t sampleRate, std::uint32_t channels)
{
    OpenStream();
    ownHeader_ = true;
    const WavLayout layout{sampleRate, static_cast<std::uint16_t>(channels),
                           static_cast<std::uint16_t>(8 * SampleBytes(format_.encoding)),
                           format_.encoding == Encoding::Float || format_.encoding == Encoding::Double};
    // The length is not known yet, so the header says so; a pipe keeps it that way, and where
    // going back is possible FinishOwnHeader replaces it.
    const std::vector<std::uint8_t> header = WavHeader(layout, kUnknownFrames, OwnHeaderInfo());
    if (SinkWrite(header.data(), static_cast<sf_count_t>(header.size()), &sink_) !=
        static_cast<sf_count_t>(header.size()))
        Fail("cannot start writing");
    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = static_cast<int>(channels);
    // As RAW, libsndfile adds no header of its own and just converts samples, in the little-endian
    // order WAV requires.
    info.format = SF_FORMAT_RAW | SF_ENDIAN_LITTLE | SubFormat(format_.encoding);
    SF_VIRTUAL_IO io{SinkLength, SinkSeek, SinkRead, SinkWrite, SinkTell};
    file_ = sf_open_virtual(&io, SFM_WRITE, &info, &sink_);
    if (file_ == nullptr) Fail("cannot start writing");
}

// libsndfile takes int samples at full 32-bit scale and keeps the top bits, hence the shift. For
// 16 bits, 0.5 becomes 16384 and is passed as 16384 * 65536. A sample of 1.0 gives 32768, one
// above the limit, so it is held at 32767 and counted, while -1.0 gives -32768 and fits.
void AudioWriter::WriteInts(const double* samples, std::size_t count, double scale, std::int32_t low,
                            std::int32_t high, int shift)
{
    std::vector<int> ints(count);
    for (std::size_t i = 0; i < count; ++i) {
        double v = std::nearbyint(samples[i] * scale);
        // NaN fails both range comparisons, so it needs its own test; it is counted as clipped and
        // written as silence.
        if (v < low || v > high || std::isnan(v)) {
            ++clipped_;
            v = std::isnan(v) ? 0 : v < low ? low : high;
        }
        // Multiplying avoids a left shift of a negative number. The lowest 16-bit value times
        // 65536 is exactly the lowest int, so nothing overflows.
        ints[i] = static_cast<int>(v) * (1 << shift);
    }
    if (sf_writef_int(file_, ints.data(), static_cast<sf_count_t>(count / channels_)) !=
        static_cast<sf_count_t>(count / channels_))
        Fail("writing failed for");
}

void AudioWriter::Write(const double* samples, std::size_t frames)
{
    // Samples are interleaved, one per channel in each frame: 512 stereo frames are 1024 values.
    const std::size_t count = frames * channels_;
    framesWritten_ += frames;
    switch (format_.encoding) {
        case Encoding::Pcm16:
            return WriteInts(samples, count, 32768.0, -32768, 32767, 16);
        case Encoding::Pcm24:
            return WriteInts(samples, count, 8388608.0, -8388608, 8388607, 8);
        case Encoding::Double:
            if (sf_writef_double(file_, samples, static_cast<sf_count_t>(frames)) !=
                static_cast<sf_count_t>(frames))
                Fail("writing failed for");
            return;
        default:
            break;
    }
    // Float is the encoding left here, including for the lossy containers. Values beyond 1.0 are
    // narrowed but not clipped or counted.
    std::vector<float> floats(samples, samples + count);
    if (sf_writef_float(file_, floats.data(), static_cast<sf_count_t>(frames)) !=
        static_cast<sf_count_t>(frames))
        Fail("writing failed for");
}

// The sizes go into the header once known, where the sink can be gone back into.
void AudioWriter::FinishOwnHeader()
{
    // Pushes out the last samples first, so that a full disk is reported before the header claims
    // a complete length.
    if (sink_.file != nullptr && std::fflush(sink_.file) != 0) Fail("writing failed for");
    if (headerStart_ != 0) return;
    const WavLayout layout{sampleRate_, static_cast<std::uint16_t>(channels_),
                           static_cast<std::uint16_t>(8 * SampleBytes(format_.encoding)),
                           format_.encoding == Encoding::Float || format_.encoding == Encoding::Double};
    const std::vector<std::uint8_t> header = WavHeader(layout, framesWritten_, OwnHeaderInfo());
    if (sink_.stream != nullptr) {
        if (!platform::RewriteStreamStart(sink_.stream, header.data(), header.size()))
            Fail("cannot complete");
        return;
    }
    // A file that cannot be gone back into keeps its header of unknown length; this is not treated
    // as a failure.
    if (std::fseek(sink_.file, 0, SEEK_SET) != 0) return;
    if (std::fwrite(header.data(), 1, header.size(), sink_.file) != header.size() ||
        std::fflush(sink_.file) != 0)
        Fail("cannot complete");
}

// The steps depend on their order: libsndfile must flush its last samples before the header is
// completed, the sink must be closed before the rename, and committed_ is set only at the end, so
// a failure on the way still has the temporary file removed by the destructor.
void AudioWriter::Commit()
{
    if (file_ != nullptr) {
        // Syncs only where libsndfile opened the file itself; behind the callbacks it has no file
        // of its own to sync.
        if (sink_.file == nullptr && sink_.stream == nullptr) sf_write_sync(file_);
        const int closed = sf_close(file_);
        // Cleared before the result is checked, since Fail would otherwise ask a closed handle for
        // its error and the destructor would close it twice.
        file_ = nullptr;
        if (closed != 0) Fail("cannot complete");
    }
    if (ownHeader_) FinishOwnHeader();
    if (sink_.stream != nullptr) {
        platform::CloseHandle(sink_.stream);
        sink_.stream = nullptr;
    }
    if (sink_.file != nullptr) {
        const bool ok = std::fclose(sink_.file) == 0;
        sink_.file = nullptr;
        if (!ok) Fail("cannot complete");
    }
    if (target_.kind != TargetKind::File) {
        committed_ = true;
        return;
    }
    std::error_code error;
    // The mode is set while the file still has its temporary name, so the finished file does not
    // first appear under its own name with other permissions.
    if (target_.keepMode) std::filesystem::permissions(temporary_, *target_.keepMode, error);
    // Replaces an existing target in one step, so a reader finds the old file or the whole new
    // one, not a partial render.
    std::filesystem::rename(temporary_, target_.file, error);
    if (error)
        throw HostError(ExitCode::OutputFailed, "cannot put the finished file at " + target_.file.string() +
                                                    ": " + error.message() + ".");
    committed_ = true;
}

}  // namespace velmidi::host
