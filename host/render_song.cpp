// One song through the plug-in into a WAV file: open as a player does, pull
// PCM with Render, keep the asked-for part, write it under a temporary name.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <system_error>
#include <vector>

#include "host/exit_codes.h"
#include "host/host_objects.h"
#include "host/interrupt.h"
#include "host/plugin_reports.h"
#include "host/progress.h"
#include "host/render.h"
#include "host/render_watch.h"
#include "host/song_census.h"
#include "host/song_input.h"

namespace velmidi::host {
namespace {

constexpr std::uint32_t kChunkFrames = 2048;
constexpr std::uint32_t kLowestRate = 8000;     // Hz
constexpr std::uint32_t kHighestRate = 384000;  // Hz

// The decoder's single reference, released on every way out.
struct DecoderRef {
    mox::IMoxDecoder* decoder = nullptr;
    ~DecoderRef()
    {
        if (decoder != nullptr) decoder->Release();
    }
};

std::size_t FrameBytes(std::int32_t bitsPerSample, std::uint32_t channels)
{
    return (bitsPerSample == -64 ? 8u : static_cast<std::uint32_t>(bitsPerSample) / 8) * channels;
}

// The decoder's bytes as doubles at full scale +-1.0; exact for 16 and 24 bits.
void ToDoubles(const std::uint8_t* bytes, std::size_t samples, std::int32_t bitsPerSample, double* out)
{
    if (bitsPerSample == -64) {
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

// The path as the decoder shows it: the mix delivers 64-bit float, the
// direct path carries the song length, a lone split-path decoder does not.
std::string PathTaken(const mox::SoundInfo& info, const SongFacts& facts)
{
    const int ports = facts.census.usedPortCount;
    if (info.bitsPerSample == -64) return "split into " + std::to_string(ports) + " ports";
    if (info.duration != mox::kUnknownDuration) return "direct";
    if (ports > 1) return "one temporary file holding all " + std::to_string(ports) + " ports";
    return "one temporary file with a port reset";
}

// Opens the song as a player does: the decoder, or null; *songs is Open's answer.
mox::IMoxDecoder* OpenSong(Session& session, SongFile& file, std::uint32_t sampleRate, std::uint32_t* songs)
{
    mox::SoundInfo requested{};
    requested.size = sizeof requested;
    requested.sampleRate = sampleRate;
    mox::IMoxDecoder* decoder = nullptr;
    *songs = session.Module()->Open(&requested, &file, nullptr, &decoder);
    return decoder;
}

// Why Open gave no decoder to play, told from the census: a song without
// events, renderers that disagree, or a renderer that did not answer.
[[noreturn]] void ExplainFailedOpen(Session& session, const std::filesystem::path& song,
                                    const SongFacts& facts, bool formatsDisagree,
                                    const PluginReports& reports)
{
    if (formatsDisagree || reports.Has(mox::DiagnosticKind::FormatsDisagree))
        throw HostError(
            ExitCode::RendererFailed,
            song.string() + ": " +
                (reports.Lines().empty() ? "the renderers of its ports disagree on the audio format"
                                         : reports.Joined()) +
                "; try --set MultiportMode=1 (one renderer for all ports).");
    if (facts.census.usedPortCount == 0) throw HostError(ExitCode::NothingToPlay, NothingToPlayMessage(song));
    // The one renderer of the song failed: another renderer may do better. A
    // port or folder problem says what to do itself.
    const bool rendererAlone = reports.LostPorts().empty() && !reports.Has(mox::DiagnosticKind::OpenFailed);
    if (!reports.Lines().empty())
        throw HostError(
            ExitCode::RendererFailed,
            "the plug-in could not open " + song.string() + ": " + reports.Joined() +
                (rendererAlone ? "; choose another with 'velmidi config set TimidiCPPath PATH'." : "."));
    throw HostError(ExitCode::RendererFailed,
                    "the plug-in could not open " + song.string() + ": the renderer " +
                        session.Store().Lookup(kRendererKey).first.value_or("") +
                        " did not start or did not answer (its own message, if it gave one, is above); "
                        "choose another with 'velmidi config set TimidiCPPath PATH'.");
}

// The watch stopped the renderers: name them, with the plug-in's own word
// on which one it was waiting for when there is one.
void CheckStall(const RenderWatch& watch, Session& session, const std::filesystem::path& song,
                const RenderOptions& options, const PluginReports& reports)
{
    if (!watch.Stalled()) return;
    std::string which;
    for (const PluginReport& report : reports.Lines())
        if (report.kind == mox::DiagnosticKind::RendererLost) {
            which = report.line;
            break;
        }
    if (which.empty()) {
        which = "the renderer " + session.Store().Lookup(kRendererKey).first.value_or("") + " (process";
        for (const std::uint32_t pid : watch.Stopped()) {
            which += ' ';
            which += std::to_string(pid);
        }
        which += ")";
    }
    char timeout[32];
    std::snprintf(timeout, sizeof timeout, "%g", options.stallTimeoutSeconds);
    throw HostError(ExitCode::RendererFailed,
                    song.string() + ": the render made no progress for " + timeout + " s at song time " +
                        FormatSongTime(watch.StalledAtSeconds()) + ", so its renderers were stopped (" +
                        which +
                        "); nothing was written. --stall-timeout sets how long to wait (0: for ever).");
}

const mox::SoundInfo& SelectSong(mox::IMoxDecoder* decoder, const std::filesystem::path& song)
{
    const mox::SoundInfo* info = nullptr;
    if (decoder->Select(1, &info, nullptr, 0) == 0 || info == nullptr)
        throw HostError(ExitCode::RendererFailed, song.string() + ": the decoder offers no song to play.");
    const bool known = info->bitsPerSample == 16 || info->bitsPerSample == 24 || info->bitsPerSample == -64;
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

struct Span {
    std::uint64_t fromFrame;  // song position of the first frame kept
    std::uint64_t toFrame;    // song position where rendering stops
};

struct Pulled {
    std::uint64_t start;    // song position of the stream's first frame
    std::uint64_t reached;  // song position at the end of the stream or span
    std::uint64_t written;  // frames kept
};

// Pulls the stream to its end, to span.toFrame, or to overrunFrame, where a
// renderer that never ends is given up on. With lostPortEnds, a port
// reported lost ends the pull at once: the run fails for it anyway, and the
// other ports need not play to the end first.
Pulled PullAudio(mox::IMoxDecoder* decoder, const mox::SoundInfo& info, Span span, std::uint64_t overrunFrame,
                 AudioWriter& writer, ProgressLine* progress, RenderWatch& watch,
                 const PluginReports* lostPortEnds)
{
    const std::uint32_t chunk =
        info.maxRenderFrames != 0 ? std::min(info.maxRenderFrames, kChunkFrames) : kChunkFrames;
    std::vector<std::uint8_t> raw(chunk * FrameBytes(info.bitsPerSample, info.channels));
    std::vector<double> samples(std::size_t{chunk} * info.channels);
    // A Seek to a later position moves nothing and tells where the stream
    // starts in song time (past the lead-in when silence is skipped).
    const std::uint64_t start = decoder->Seek(~std::uint64_t{0}, 0);
    std::uint64_t position = start;
    std::uint64_t written = 0;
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
            writer.Write(samples.data() + (first - position) * info.channels, last - first);
            written += last - first;
        }
        position += got;
        if (progress != nullptr)
            progress->Update(static_cast<double>(position) / info.sampleRate,
                             static_cast<double>(position - start) / info.sampleRate);
    }
    return {start, position, written};
}

std::uint64_t SecondsToFrames(double seconds, std::uint32_t rate)
{
    return static_cast<std::uint64_t>(std::llround(seconds * rate));
}

// Everything that can be refused before the song is read.
void CheckOutput(const std::filesystem::path& song, const std::filesystem::path& output)
{
    std::error_code error;
    if (std::filesystem::equivalent(song, output, error))
        throw HostError(ExitCode::Usage,
                        "the output " + output.string() + " is the song itself; choose another name.");
}

// Everything about the song that can only be refused once its length is known.
void CheckSpan(const SongFacts& facts, const std::filesystem::path& song, const RenderOptions& options)
{
    const double lengthSeconds = facts.endTimeMs / 1000.0;
    if (options.fromSeconds && *options.fromSeconds >= lengthSeconds)
        throw HostError(ExitCode::Usage, "--from " + FormatSongTime(*options.fromSeconds) +
                                             " lies at or past the end of " + song.string() + " (" +
                                             FormatSongTime(lengthSeconds) + ").");
}

// A renderer that dies mid-song looks like an early end: compare with the
// song's own length, allowing for a renderer that ends on its last note.
void CheckFullLength(const Pulled& pulled, const Span& span, std::uint32_t rate, double lengthSeconds,
                     const std::filesystem::path& song, const PluginReports& reports)
{
    if (pulled.reached >= span.toFrame || pulled.reached + rate >= SecondsToFrames(lengthSeconds, rate))
        return;
    std::string said = reports.Lines().empty() ? "" : " (" + reports.Joined() + ")";
    throw HostError(ExitCode::RendererFailed, "the renderer stopped at " +
                                                  FormatSongTime(static_cast<double>(pulled.reached) / rate) +
                                                  " of " + FormatSongTime(lengthSeconds) + " in " +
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

// Ports of a split song that did not play: a failure, or with
// --allow-missing-ports a warning; returns how many ports played.
int CheckPorts(const SongFacts& facts, const PluginReports& reports, const std::filesystem::path& song,
               const RenderOptions& options, RenderResult& result)
{
    const int used = facts.census.usedPortCount;
    const std::vector<int> lost = reports.LostPorts();
    if (lost.empty()) return used;
    std::string lines;
    for (const PluginReport& report : reports.Lines())
        if (report.kind == mox::DiagnosticKind::RendererLost && report.port >= 0)
            lines += "\n  " + report.line;
    const std::string count = std::to_string(lost.size()) + " of " + std::to_string(used) + " ports";
    if (!options.allowMissingPorts)
        throw HostError(
            ExitCode::RendererFailed,
            song.string() + ": " + count +
                " failed, so nothing was written (--allow-missing-ports writes the rest):" + lines);
    result.warnings.push_back(song.string() + ": " + count + " failed and are missing from " +
                              result.output.string() + ":" + lines);
    return used - static_cast<int>(lost.size());
}

}  // namespace

RenderResult RenderSong(Session& session, const std::filesystem::path& song,
                        const std::filesystem::path& output, const RenderOptions& options)
{
    const auto started = std::chrono::steady_clock::now();
    CheckOutput(song, output);
    SongInput input(song);
    session.CheckedRendererPath();
    AudioFormat format = ChooseContainer(options.format, output);
    AudioWriter writer(ResolveOutput(output));
    const std::string realFileName = input.RealFileName();
    SongFile file(input.TakeBytes(), realFileName);
    // The summary's census is a load and merge of its own: it runs beside
    // Open, so the renderer starts as soon as Open alone would start it.
    const renderer::RenderSettings settings = renderer::ReadRenderSettings(&session.Store());
    std::future<SongFacts> inspected = std::async(
        std::launch::async, [&file, &song, &settings] { return InspectSong(file.Bytes(), song, settings); });
    PluginReports reports;
    RenderWatch watch(options.stallTimeoutSeconds);
    std::uint32_t songs = 0;
    DecoderRef ref{OpenSong(session, file, options.sampleRate, &songs)};
    // A song that is no MIDI file (the census throws) or a span past its end
    // is told as such, even when Open failed as well.
    const SongFacts facts = inspected.get();
    CheckSpan(facts, song, options);
    if (InterruptRequested()) throw HostError(InterruptCode(), "interrupted; nothing was written.");
    CheckStall(watch, session, song, options, reports);
    if (ref.decoder == nullptr || songs == 0)
        ExplainFailedOpen(session, song, facts, ref.decoder != nullptr, reports);
    const double lengthSeconds = facts.endTimeMs / 1000.0;
    const mox::SoundInfo& info = SelectSong(ref.decoder, song);
    RenderResult result;
    result.output = output;
    result.pathTaken = PathTaken(info, facts);
    result.sampleRate = info.sampleRate;
    format.encoding = ResolveEncoding(format, info.bitsPerSample);
    result.format = format;
    if (options.sampleRate != 0 && info.sampleRate != options.sampleRate)
        result.note = "rendered at " + std::to_string(info.sampleRate) +
                      " Hz; the renderer or the SampleRate " + "setting does not give " +
                      std::to_string(options.sampleRate) + " Hz.";
    // The renderer rings out for at most a few seconds past the last event.
    writer.Open(info.sampleRate, info.channels, result.format,
                SecondsToFrames(lengthSeconds + 10, info.sampleRate));

    const Span span{
        options.fromSeconds ? SecondsToFrames(*options.fromSeconds, info.sampleRate) : 0,
        options.toSeconds ? SecondsToFrames(*options.toSeconds, info.sampleRate) : ~std::uint64_t{0}};
    std::optional<ProgressLine> progress;
    if (options.showProgress) progress.emplace(song.filename().string(), lengthSeconds);
    const double playedSeconds = (facts.direct ? facts.wholeFileEndMs : facts.endTimeMs) / 1000.0;
    const std::uint64_t overrunFrame =
        SecondsToFrames(std::max(lengthSeconds, playedSeconds) + options.maxOverrunSeconds, info.sampleRate);
    const Pulled pulled =
        PullAudio(ref.decoder, info, span, overrunFrame, writer, progress ? &*progress : nullptr, watch,
                  options.allowMissingPorts ? nullptr : &reports);
    progress.reset();
    if (InterruptRequested()) throw HostError(InterruptCode(), "interrupted; nothing was written.");
    CheckStall(watch, session, song, options, reports);
    CheckOverrun(pulled, overrunFrame, info.sampleRate, lengthSeconds, song, session);
    const int played = CheckPorts(facts, reports, song, options, result);
    // The song is written as the plug-in plays it, but what it drops is told.
    // The direct path's renderer plays the file whole: only a damaged track is cut there too.
    for (const sequence::SongCut& cut : facts.cuts)
        if (!facts.direct || cut.kind == sequence::CutKind::DamagedTrack)
            result.warnings.push_back(song.string() + ": " + DescribeCut(cut));
    if (info.bitsPerSample == -64)
        result.pathTaken +=
            played == facts.census.usedPortCount ? ", all played" : ", " + std::to_string(played) + " played";
    CheckFullLength(pulled, span, info.sampleRate, lengthSeconds, song, reports);
    result.frames = pulled.written;
    result.renderedFrames = pulled.reached - pulled.start;
    result.clippedSamples = writer.ClippedSamples();
    writer.Commit();
    result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
}

std::filesystem::path DefaultOutputName(const std::filesystem::path& song, const FormatRequest& format)
{
    return song.filename().replace_extension(ContainerExtension(format.container.value_or(Container::Wav)));
}

std::string Summary(const RenderResult& result)
{
    const double seconds = static_cast<double>(result.frames) / result.sampleRate;
    const double rendered = static_cast<double>(result.renderedFrames) / result.sampleRate;
    char speed[32];
    std::snprintf(speed, sizeof speed, "%.1fx", result.wallSeconds > 0 ? rendered / result.wallSeconds : 0.0);
    std::string line = result.pathTaken + ", " + FormatSongTime(seconds) + ", " +
                       std::to_string(result.frames) + " frames, " + std::to_string(result.sampleRate) +
                       " Hz " + FormatName(result.format) + ", " + speed + " real time";
    if (result.clippedSamples != 0) line += ", " + std::to_string(result.clippedSamples) + " samples clipped";
    return line;
}

}  // namespace velmidi::host
