// One song through the plug-in into a WAV file: open as a player does, pull
// PCM with Render, keep the asked-for part, write it under a temporary name.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "host/render.h"
#include "host/render_checks.h"
#include "host/resampler.h"
#include "host/song_input.h"
#include "hosting/exit_codes.h"
#include "hosting/host_objects.h"
#include "hosting/interrupt.h"
#include "hosting/plugin_reports.h"
#include "hosting/progress.h"
#include "hosting/render_watch.h"
#include "hosting/song_facts.h"
#include "hosting/song_read.h"
#include "hosting/song_time.h"

namespace velmidi::host {
namespace {

constexpr std::uint32_t kChunkFrames = 2048;
constexpr std::uint32_t kLowestRate = 8000;     // Hz
constexpr std::uint32_t kHighestRate = 384000;  // Hz

std::size_t FrameBytes(std::int32_t bitsPerSample, std::uint32_t channels)
{
    return (bitsPerSample == mox::kFloat64Bits ? 8u : static_cast<std::uint32_t>(bitsPerSample) / 8) *
           channels;
}

// The decoder's bytes as doubles at full scale +-1.0; exact for 16 and 24 bits.
void ToDoubles(const std::uint8_t* bytes, std::size_t samples, std::int32_t bitsPerSample, double* out)
{
    if (bitsPerSample == mox::kFloat64Bits) {
        std::memcpy(out, bytes, samples * sizeof(double));
    } else if (bitsPerSample == 16) {
        for (std::size_t i = 0; i < samples; ++i) {
            std::int16_t s;
            std::memcpy(&s, bytes + 2 * i, 2);
            out[i] = s / 32768.0;
        }
    } else {
        for (std::size_t i = 0; i < samples; ++i) {
            const std::uint8_t* p = bytes + 3 * i;
            const std::int32_t s = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 |
                                                             static_cast<std::uint32_t>(p[1]) << 16 |
                                                             static_cast<std::uint32_t>(p[2]) << 24) >>
                                   8;
            out[i] = s / 8388608.0;
        }
    }
}

// The path as the decoder shows it, for a module that tells nothing more:
// the mix delivers 64-bit float, the direct path carries the song length, a
// lone split-path decoder does not.
std::string PathShown(const mox::SoundInfo& info)
{
    if (info.bitsPerSample == mox::kFloat64Bits) return "split into ports";
    if (info.duration != mox::kUnknownDuration) return "direct";
    return "one temporary file";
}

// Opens the song as a player does: the decoder, or null; *songs is Open's
// answer. Open starts the renderers, which take variables with them.
mox::Ref<mox::IMoxDecoder> OpenSong(Session& session, SongFile& file, std::uint32_t sampleRate,
                                    const RendererVariables& variables, std::uint32_t* songs)
{
    mox::SoundInfo requested{};
    requested.size = sizeof requested;
    requested.sampleRate = sampleRate;
    mox::Ref<mox::IMoxDecoder> decoder;
    const RendererVariablesScope scope(variables);
    *songs = session.Module()->Open(&requested, &file, nullptr, decoder.Put());
    return decoder;
}

const mox::SoundInfo& SelectSong(mox::IMoxDecoder* decoder, const std::filesystem::path& song)
{
    const mox::SoundInfo* info = nullptr;
    if (decoder->Select(1, &info, nullptr, 0) == 0 || info == nullptr)
        throw HostError(ExitCode::RendererFailed, song.string() + ": the decoder offers no song to play.");
    const bool known =
        info->bitsPerSample == 16 || info->bitsPerSample == 24 || info->bitsPerSample == mox::kFloat64Bits;
    // No renderer plays below telephone quality or above the fastest studio
    // rate: a rate outside that is a renderer's fault, not a disk's.
    const bool plausibleRate = info->sampleRate >= kLowestRate && info->sampleRate <= kHighestRate;
    if (!known || info->channels == 0 || info->channels > 8 || !plausibleRate)
        throw HostError(ExitCode::RendererFailed,
                        song.string() + ": the renderer answered an unusable format (" +
                            std::to_string(info->sampleRate) + " Hz, " + std::to_string(info->bitsPerSample) +
                            " bits, " + std::to_string(info->channels) + " channels).");
    return *info;
}

// Where the kept frames go: the writer, through the resampler when the
// renderers play at another rate than the one asked for.
class Delivery {
public:
    Delivery(AudioWriter& writer, std::uint32_t fromRate, std::uint32_t toRate, std::uint32_t channels)
        : writer_(writer)
    {
        if (fromRate != toRate) resampler_.emplace(fromRate, toRate, channels);
    }

    void Write(const double* samples, std::size_t frames)
    {
        if (!resampler_) return Keep(samples, frames);
        const std::vector<double>& block = resampler_->Convert(samples, frames);
        Keep(block.data(), resampler_->Frames());
    }

    // The filter's tail: the last frames of the song at the new rate.
    void Finish()
    {
        if (!resampler_) return;
        const std::vector<double>& block = resampler_->Drain();
        Keep(block.data(), resampler_->Frames());
    }

    std::uint64_t Frames() const { return frames_; }  // written, at the output's rate

private:
    void Keep(const double* samples, std::size_t frames)
    {
        if (frames == 0) return;
        writer_.Write(samples, frames);
        frames_ += frames;
    }

    AudioWriter& writer_;
    std::optional<Resampler> resampler_;
    std::uint64_t frames_ = 0;
};

// The song's own words, as the plug-in read them, and velmidi as the encoder.
AudioTags TagsOf(const SongFacts* facts)
{
    AudioTags tags;
    tags.encoder = "velmidi " VELMIDI_VERSION;
    if (facts == nullptr) return tags;
    tags.title = SongTextUtf8(facts->title);
    tags.copyright = SongTextUtf8(facts->copyright);
    tags.comment = SongTextUtf8(facts->text);
    return tags;
}

struct Span {
    std::uint64_t fromFrame;  // song position of the first frame kept
    std::uint64_t toFrame;    // song position where rendering stops
};

struct Pulled {
    std::uint64_t start;      // song position of the stream's first frame
    std::uint64_t reached;    // song position at the end of the stream or span
    std::uint64_t fullScale;  // samples kept that sit at the integer output's limits
};

// Samples at the limits of the renderer's own integer output: where a loud
// song was clipped before it reached us, which no output format undoes. The
// mix of split ports is float and clips nowhere on the way.
std::uint64_t CountFullScale(const double* samples, std::size_t count, std::int32_t bitsPerSample)
{
    if (bitsPerSample != 16 && bitsPerSample != 24) return 0;
    const double top = bitsPerSample == 16 ? 32767.0 / 32768.0 : 8388607.0 / 8388608.0;
    std::uint64_t found = 0;
    for (std::size_t i = 0; i < count; ++i) found += samples[i] >= top || samples[i] <= -1.0 ? 1 : 0;
    return found;
}

// Moves the stream to span.fromFrame through the renderers' own seek, where
// the module and every renderer of the song offer it, and returns the
// position reached; else where the stream is, from which the audio before
// span.fromFrame is pulled and dropped.
std::uint64_t MoveToSpan(mox::IMoxDecoder* decoder, Span span, std::uint64_t start)
{
    if (span.fromFrame <= start) return start;
    mox::IVelmidiExactSeek* seek = nullptr;
    if (decoder->QueryInterface(&mox::kIidIVelmidiExactSeek, reinterpret_cast<void**>(&seek)) != mox::S_OK ||
        seek == nullptr)
        return start;
    std::uint64_t reached = start;
    if (seek->MoveTo(span.fromFrame, &reached) != mox::S_OK) reached = start;
    seek->Release();
    return reached;
}

// Pulls the stream to its end, to span.toFrame, or to overrunFrame, where a
// renderer that never ends is given up on. With moveToFrom, the stream is
// first moved to span.fromFrame where the renderers can seek. With
// lostPortEnds, a port reported lost ends the pull at once: the run fails
// for it anyway, and the other ports need not play to the end first.
Pulled PullAudio(mox::IMoxDecoder* decoder, const mox::SoundInfo& info, Span span, bool moveToFrom,
                 std::uint64_t overrunFrame, Delivery& delivery, ProgressLine* progress, RenderWatch& watch,
                 const PluginReports* lostPortEnds)
{
    const std::uint32_t chunk =
        info.maxRenderFrames != 0 ? std::min(info.maxRenderFrames, kChunkFrames) : kChunkFrames;
    std::vector<std::uint8_t> raw(chunk * FrameBytes(info.bitsPerSample, info.channels));
    std::vector<double> samples(std::size_t{chunk} * info.channels);
    // A Seek to a later position moves nothing and tells where the stream
    // starts in song time (past the lead-in when silence is skipped).
    const std::uint64_t start = decoder->Seek(~std::uint64_t{0}, 0);
    watch.Progress(static_cast<double>(start) / info.sampleRate);
    const std::uint64_t pulledFrom = moveToFrom ? MoveToSpan(decoder, span, start) : start;
    std::uint64_t position = pulledFrom;
    std::uint64_t fullScale = 0;
    while (position < span.toFrame && position <= overrunFrame) {
        if (InterruptRequested()) throw HostError(InterruptCode(), "interrupted; nothing was written.");
        const std::uint32_t got = std::min(decoder->Render(raw.data(), chunk), chunk);
        if (got == 0) break;
        if (lostPortEnds != nullptr && !lostPortEnds->LostPorts().empty()) break;
        watch.Progress(static_cast<double>(position + got) / info.sampleRate);
        const std::uint64_t first = std::max(position, span.fromFrame);
        const std::uint64_t last = std::min(position + got, span.toFrame);
        if (first < last) {
            ToDoubles(raw.data(), std::size_t{got} * info.channels, info.bitsPerSample, samples.data());
            const double* kept = samples.data() + (first - position) * info.channels;
            fullScale += CountFullScale(kept, (last - first) * info.channels, info.bitsPerSample);
            delivery.Write(kept, last - first);
        }
        position += got;
        if (progress != nullptr)
            progress->Update(static_cast<double>(position) / info.sampleRate,
                             static_cast<double>(position - pulledFrom) / info.sampleRate);
    }
    // The stream's start, not where the move took it: its checks compare the
    // stream with the whole song, of which a move skips nothing.
    delivery.Finish();
    return {start, position, fullScale};
}

std::uint64_t SecondsToFrames(double seconds, std::uint32_t rate)
{
    return static_cast<std::uint64_t>(std::llround(seconds * rate));
}

// A renderer that dies mid-song looks like an early end: compare what the
// stream holds with what it should (the song, less its lead-in when silence
// is skipped), allowing for a renderer that ends on its last note. The
// stream's positions are the decoder's own: a lone split-path decoder counts
// from 0 where the direct path counts from the first note.
void CheckFullLength(const Pulled& pulled, const Span& span, std::uint32_t rate, const SongFacts& facts,
                     const std::filesystem::path& song, const PluginReports& reports)
{
    const std::uint64_t streamed = pulled.reached - pulled.start;
    if (pulled.reached >= span.toFrame ||
        streamed + rate >= SecondsToFrames(StreamLengthMs(facts) / 1000.0, rate))
        return;
    const double stoppedAt = StreamLeadInMs(facts) / 1000.0 + static_cast<double>(streamed) / rate;
    std::string said = reports.Lines().empty() ? "" : " (" + reports.Joined() + ")";
    throw HostError(ExitCode::RendererFailed, "the renderer stopped at " + FormatSongTime(stoppedAt) +
                                                  " of " + FormatSongTime(facts.endTimeMs / 1000.0) + " in " +
                                                  song.string() + said + "; nothing was written.");
}

// A renderer that plays on and on past the song's length.
void CheckOverrun(const Pulled& pulled, std::uint64_t overrunFrame, std::uint32_t rate, double lengthSeconds,
                  const std::filesystem::path& song, Session& session)
{
    if (pulled.reached <= overrunFrame) return;
    throw HostError(ExitCode::RendererFailed,
                    song.string() + ": the renderer " +
                        session.Store().Lookup(kRendererKey).first.value_or("") +
                        " played on past the song's end (" + FormatSongTime(lengthSeconds) + ") to " +
                        FormatSongTime(static_cast<double>(pulled.reached) / rate) +
                        " and was stopped; nothing was written. --max-overrun sets how far it may go.");
}

}  // namespace

RenderResult RenderSong(Session& session, const std::filesystem::path& song,
                        const std::filesystem::path& output, const RenderOptions& options)
{
    const auto started = std::chrono::steady_clock::now();
    CheckOutput(song, output, options);
    SongInput input(song);
    session.CheckedRendererPath();
    AudioFormat format = ChooseContainer(options.format, output);
    AudioWriter writer(ResolveOutput(output));
    const std::string realFileName = input.RealFileName();
    SongFile file(input.TakeBytes(), realFileName);
    PluginReports reports;
    RenderWatch watch(options.stallTimeoutSeconds);
    std::uint32_t songs = 0;
    // Opus is written at 48000 Hz whatever the renderer plays.
    const std::uint32_t wantedRate =
        options.sampleRate != 0 || format.container != Container::Opus ? options.sampleRate : 48000;
    // The decoder's single reference, released on every way out.
    const mox::Ref<mox::IMoxDecoder> decoder(
        OpenSong(session, file, wantedRate, options.songVariables, &songs));
    if (InterruptRequested()) throw HostError(InterruptCode(), "interrupted; nothing was written.");
    CheckStall(watch, session, song, options, reports);
    if (!decoder || songs == 0)
        ExplainFailedOpen(session, song, file.Bytes(), options, static_cast<bool>(decoder), reports);
    // Everything the summary and the checks say of the song comes from the
    // decoder's report: the song is read and merged once, by Open.
    const std::optional<DecoderOutcome> outcome = ReportOf(decoder.Get());
    const SongFacts* facts = outcome ? &outcome->facts : nullptr;
    if (facts != nullptr && HasNothingToPlay(*facts))
        throw HostError(ExitCode::NothingToPlay, NothingToPlayMessage(song));
    const mox::SoundInfo& info = SelectSong(decoder.Get(), song);
    const double lengthSeconds = facts != nullptr                         ? facts->endTimeMs / 1000.0
                                 : info.duration != mox::kUnknownDuration ? info.duration / 1e7
                                                                          : 0.0;
    CheckSpan(lengthSeconds, song, options);
    RenderResult result;
    result.output = output;
    result.pathTaken = facts != nullptr ? DescribePath(*facts) : PathShown(info);
    if (facts == nullptr)
        result.warnings.push_back(song.string() + ": the plug-in " + session.Plugin().Path().string() +
                                  " cannot describe the song (it offers no velmidi report), so its ports, "
                                  "cuts and early ends are not told.");
    // A rate the renderers do not give is made after the plug-in.
    result.renderedRate = info.sampleRate;
    result.sampleRate = wantedRate != 0 ? wantedRate : info.sampleRate;
    format.encoding = ResolveEncoding(format, info.bitsPerSample);
    result.format = format;
    // The renderer rings out for at most a few seconds past the last event.
    writer.Open(result.sampleRate, info.channels, result.format,
                SecondsToFrames(lengthSeconds + 10, result.sampleRate), TagsOf(facts));
    Delivery delivery(writer, info.sampleRate, result.sampleRate, info.channels);

    const Span span{
        options.fromSeconds ? SecondsToFrames(*options.fromSeconds, info.sampleRate) : 0,
        options.toSeconds ? SecondsToFrames(*options.toSeconds, info.sampleRate) : ~std::uint64_t{0}};
    std::optional<ProgressLine> progress;
    if (options.showProgress) progress.emplace(song.filename().string(), lengthSeconds);
    // A direct renderer plays the file whole, past the merge's cuts. With no
    // length known, a renderer is let play as long as it will.
    const double playedSeconds =
        facts != nullptr && facts->direct ? facts->wholeFileEndMs / 1000.0 : lengthSeconds;
    const std::uint64_t overrunFrame =
        facts == nullptr && lengthSeconds == 0
            ? ~std::uint64_t{0} - 1
            : SecondsToFrames(std::max(lengthSeconds, playedSeconds) + options.maxOverrunSeconds,
                              info.sampleRate);
    const Pulled pulled =
        PullAudio(decoder.Get(), info, span, !options.renderUpToFrom, overrunFrame, delivery,
                  progress ? &*progress : nullptr, watch, options.allowMissingPorts ? nullptr : &reports);
    progress.reset();
    if (InterruptRequested()) throw HostError(InterruptCode(), "interrupted; nothing was written.");
    CheckStall(watch, session, song, options, reports);
    CheckOverrun(pulled, overrunFrame, info.sampleRate, lengthSeconds, song, session);
    if (facts != nullptr) {
        // What became of each stream, now that the song has been pulled.
        const std::optional<DecoderOutcome> ended = ReportOf(decoder.Get());
        const int played = CheckPorts(ended ? *ended : *outcome, song, options, result);
        if (HasSmpteDivision(*facts))
            result.warnings.push_back(song.string() + ": " + DescribeSmpteTiming(*facts));
        // What the plug-in plays differently from the file (ports folded onto port 0).
        for (const PluginReport& note : reports.Notes())
            result.warnings.push_back(song.string() + ": " + note.line);
        // The song is written as the plug-in plays it, but what it drops is told.
        // The direct path's renderer plays the file whole: only a damaged track is cut there too.
        for (const mox::CutRecord& cut : facts->cuts)
            if (!facts->direct || cut.kind == mox::CutKind::DamagedTrack)
                result.warnings.push_back(song.string() + ": " + DescribeCut(cut));
        if (facts->path == mox::SongPath::Split)
            result.pathTaken += played == facts->census.usedPortCount
                                    ? ", all played"
                                    : ", " + std::to_string(played) + " played";
        CheckFullLength(pulled, span, info.sampleRate, *facts, song, reports);
    }
    if (pulled.fullScale != 0)
        result.warnings.push_back(song.string() + ": the renderer's own " +
                                  std::to_string(info.bitsPerSample) + "-bit output reached full scale in " +
                                  std::to_string(pulled.fullScale) +
                                  " samples, so the song is clipped there, whatever the output format; "
                                  "render it quieter with --gain -6.");
    result.frames = delivery.Frames();
    result.clippedSamples = writer.ClippedSamples();
    writer.Commit();
    result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
}

std::filesystem::path DefaultOutputName(const std::filesystem::path& song, const FormatRequest& format)
{
    return song.filename().replace_extension(ContainerExtension(format.container.value_or(Container::Wav)));
}

}  // namespace velmidi::host
