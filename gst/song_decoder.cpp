// Opening a song through the loaded plug-in for the element.
#include "gst/song_decoder.h"

#include <optional>
#include <system_error>

#include "hosting/exit_codes.h"
#include "hosting/renderer_check.h"
#include "hosting/song_time.h"
#include "mox/velmidi.h"

namespace velmidi::gst {
namespace {

// Opens one song through the velmidi.mox module and hands out its PCM. The constructor does the
// whole opening in a fixed order: SoundFonts and settings are checked first, then the renderer and
// the module are found, then come Open, Select and the lengths in nanoseconds. What it refuses it
// throws as host::HostError. Render, Seek and MoveTo then work on the decoder that Open gave, with
// frame sizes taken from the SoundInfo that Select points info_ at. The plug-in may give no
// report, so readers of facts_ have a fallback.
constexpr std::uint32_t kChunkFrames = 4096;  // about 93 ms at 44100 Hz: small enough for quick seeks

// The first candidate that is a regular file wins, so a copy beside the element hides the one in
// ../velmidi/. The error_code overload makes a folder that cannot be read count as not found
// instead of throwing.
std::optional<std::filesystem::path> FindBesideElement(const std::filesystem::path& folder,
                                                       const std::string& fileName)
{
    for (const auto& candidate : BesideElement(folder, fileName)) {
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    }
    return std::nullopt;
}

// Unlike the renderer, which the settings may name, the module is looked for in these places
// alone, so a miss ends the opening with each tried path in the message.
std::filesystem::path PluginPath(const std::filesystem::path& elementFolder)
{
    if (auto found = FindBesideElement(elementFolder, kPluginFileName)) return *found;
    std::string places;
    for (const auto& p : BesideElement(elementFolder, kPluginFileName)) {
        places += ' ';
        places += p.string();
    }
    throw host::HostError(host::ExitCode::NoPlugin,
                          "cannot find velmidi.mox beside the velmididec element; looked at" + places + ".");
}

// A SoundFont that is no file is the user's slip: said before any renderer starts.
void CheckSoundFonts(const host::RendererSound& sound)
{
    for (const auto& font : sound.soundFonts) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(font, error))
            throw host::HostError(host::ExitCode::Usage, "the SoundFont " + font.string() +
                                                             " (the soundfont property) does not exist or is "
                                                             "not a file; name an .sf2 or .sf3 file.");
    }
}

// Later code relies on this check: the stream task takes any depth other than 16 or 24 for 64-bit
// float, writes two channels into the caps and divides by the sample rate.
bool StreamableFormat(const mox::SoundInfo& info)
{
    const bool known =
        info.bitsPerSample == 16 || info.bitsPerSample == 24 || info.bitsPerSample == mox::kFloat64Bits;
    return known && info.channels == 2 && info.sampleRate != 0;
}

}  // namespace

std::vector<std::filesystem::path> BesideElement(const std::filesystem::path& elementFolder,
                                                 const std::string& fileName)
{
    // lexically_normal works on the text alone, without the disk: /a/gst gives
    // /a/velmidi/velmidi.mox. If /a/gst is a symbolic link, the folder next to the link is meant,
    // not the one next to its target.
    return {elementFolder / fileName, (elementFolder / ".." / "velmidi" / fileName).lexically_normal()};
}

SongDecoder::SongDecoder(const std::filesystem::path& elementFolder, std::vector<std::uint8_t> bytes,
                         const std::string& realFileName, const std::string& songName,
                         const std::vector<std::string>& settings, const host::RendererSound& sound)
    : store_(host::DefaultSettingsPath()), songName_(songName)
{
    CheckSoundFonts(sound);
    for (const std::string& item : settings) {
        // The first equals sign splits the entry, so A=b=c sets A to b=c and A= sets an empty
        // value. An entry without a key is refused.
        const auto equals = item.find('=');
        if (equals == std::string::npos || equals == 0)
            throw host::HostError(host::ExitCode::Usage,
                                  "the settings property takes KEY=VALUE entries, not \"" + item + "\".");
        store_.Override(item.substr(0, equals), item.substr(equals + 1));
    }
    // The renderer installed with the element, while the settings name none;
    // never written to the file.
    if (const auto renderer = FindBesideElement(elementFolder, kRendererFileName))
        store_.SetFallback(host::kRendererKey, renderer->string());
    // Called for its check alone; the returned path is dropped. It has to follow the overrides and
    // the fallback, since both can decide which renderer the store names.
    host::CheckedRendererPath(store_);
    plugin_ = std::make_unique<host::LoadedPlugin>(PluginPath(elementFolder), &store_);

    std::string fileName = realFileName;
    // The bytes must be written out before the next step moves them into file_. temporary_ then
    // owns the file for as long as this object lives.
    if (fileName.empty()) {
        temporary_ = host::MakePrivateFile(host::PrivateFileKind::ElementSong, bytes.data(), bytes.size());
        fileName = temporary_.Path().string();
    }
    file_ = std::make_unique<host::SongFile>(std::move(bytes), fileName);

    // Only the size is filled in, so the request names no rate, depth or channel count. What comes
    // back is judged after Select.
    mox::SoundInfo requested{};
    requested.size = sizeof requested;
    std::uint32_t songs = 0;
    {
        // The renderers start inside Open and take this element's sound with them.
        const host::RendererVariablesScope scope(host::VariablesFor(sound));
        songs = plugin_->Module()->Open(&requested, file_.get(), nullptr, decoder_.Put());
    }
    // ExplainFailedOpen does not return, so from here on decoder_ is set.
    if (!decoder_ || songs == 0) ExplainFailedOpen();
    if (const auto outcome = host::ReportOf(decoder_.Get())) facts_ = outcome->facts;
    if (facts_ && host::HasNothingToPlay(*facts_))
        throw host::HostError(host::ExitCode::NotMidi, host::NothingToPlayMessage(songName));
    pathTaken_ = facts_ ? host::DescribePath(*facts_) : "the plug-in tells no path";
    // The order of the tests matters: info_ is looked at only once it is known not to be null. It
    // is a borrowed pointer, which this class never frees.
    if (decoder_->Select(1, &info_, nullptr, 0) == 0 || info_ == nullptr || !StreamableFormat(*info_))
        throw host::HostError(host::ExitCode::RendererFailed,
                              songName + ": the renderer answered a format velmididec cannot stream.");
    // Widened to 64 bits before multiplying: a song of 200000 ms is 200000000000 ns, more than 32
    // bits hold. The decoder's own duration counts in units of 100 ns and is preferred; with
    // neither known the length is 0.
    const std::uint64_t lengthNs = facts_ ? static_cast<std::uint64_t>(facts_->endTimeMs) * 1000000 : 0;
    durationNs_ = info_->duration != mox::kUnknownDuration ? info_->duration * 100 : lengthNs;
    // Without facts both lengths stay 0, and the stream task's test for an early end then never
    // holds, as no length is known to compare with.
    if (facts_) {
        streamLengthNs_ = static_cast<std::uint64_t>(host::StreamLengthMs(*facts_)) * 1000000;
        leadInNs_ = static_cast<std::uint64_t>(host::StreamLeadInMs(*facts_)) * 1000000;
    }
}

// Needs plugin_ and file_ in place. The song is read back from file_ because the constructor's own
// bytes were moved there. Each way through ends in a throw, as noreturn promises.
void SongDecoder::ExplainFailedOpen()
{
    // The song as the plug-in describes it, for a song that is no MIDI file
    // or holds nothing to play; the description throws for the former.
    const auto facts = host::DescribeSong(plugin_->Extension(), file_->Bytes(), songName_);
    if (facts && host::HasNothingToPlay(*facts))
        throw host::HostError(host::ExitCode::NotMidi, host::NothingToPlayMessage(songName_));
    const std::string path = facts ? " (" + host::DescribePath(*facts) + ")" : "";
    throw host::HostError(host::ExitCode::RendererFailed,
                          "velmidi.mox could not open " + songName_ + path + ": the renderer " +
                              store_.Lookup(host::kRendererKey).first.value_or("") +
                              " did not start, did not answer, or its ports disagree on the format; "
                              "choose another with 'velmidi config set TimidiCPPath PATH'.");
}

std::vector<std::string> SongDecoder::CutWarnings() const
{
    std::vector<std::string> lines;
    if (!facts_) return lines;
    // The direct path's renderer plays the file whole: only a damaged track is cut there too.
    for (const mox::CutRecord& cut : facts_->cuts)
        if (!facts_->direct || cut.kind == mox::CutKind::DamagedTrack)
            lines.push_back(songName_ + ": " + host::DescribeCut(cut));
    return lines;
}

// Asks the decoder for a new report instead of reading facts_, which dates from the opening: how
// each port ended is known only after playing. The stream task calls this once Render has returned
// 0.
std::vector<std::string> SongDecoder::SilentEarlyEnds() const
{
    std::vector<std::string> lines;
    const auto outcome = host::ReportOf(decoder_.Get());
    if (!outcome) return lines;
    const bool split = outcome->facts.path == mox::SongPath::Split;
    for (int p = 0; p < host::kPortCount; ++p) {
        const host::PortOutcome& port = outcome->ports[p];
        // A port with a recorded failure is left out, since these lines are for ends the plug-in
        // said nothing about.
        if (port.failure != mox::DiagnosticKind::None || !host::EndedEarly(port)) continue;
        lines.push_back(
            (split ? "port " + std::to_string(p) + ": the renderer" : std::string("the renderer")) +
            " ended its stream at song time " + host::FormatSongTime(port.streamEndMs / 1000.0) +
            ", before its last event at " + host::FormatSongTime(port.lastEventMs / 1000.0) + " in " +
            songName_ + "; the rest of it is missing.");
    }
    return lines;
}

// Stereo at 24 bits gives 3 * 2 = 6 bytes, and at 16 bits 4. The float format is matched by its
// constant and always counts 8 bytes a sample, so 16 a frame.
std::uint32_t SongDecoder::FrameBytes() const
{
    const std::uint32_t sampleBytes =
        info_->bitsPerSample == mox::kFloat64Bits ? 8 : info_->bitsPerSample / 8;
    return sampleBytes * info_->channels;
}

// A maxRenderFrames of 0 means no limit and gives 4096; 1024 gives 1024, and 10000 is held to
// 4096. Callers size their buffers by this value.
std::uint32_t SongDecoder::ChunkFrames() const
{
    return info_->maxRenderFrames != 0 ? std::min(info_->maxRenderFrames, kChunkFrames) : kChunkFrames;
}

std::uint32_t SongDecoder::Render(void* buffer, std::uint32_t frames)
{
    // The inner minimum keeps the request within the chunk, so asking for 6000 frames gets 4096 at
    // most. The outer one keeps the returned count from exceeding what the caller asked for, as
    // callers advance their position by it.
    return std::min(decoder_->Render(buffer, std::min(frames, ChunkFrames())), frames);
}

// OpenSong passes the largest possible frame: a later target moves nothing, so the answer is
// simply where the stream starts.
std::uint64_t SongDecoder::Seek(std::uint64_t frame)
{
    return decoder_->Seek(frame, 0);
}

std::optional<std::uint64_t> SongDecoder::MoveTo(std::uint64_t frame)
{
    // QueryInterface hands over a reference of its own, released below before the status is looked
    // at, so that success and failure both give it back. An empty result sends Reposition to Seek
    // and to pulling frames.
    mox::IVelmidiExactSeek* seek = nullptr;
    if (decoder_->QueryInterface(&mox::kIidIVelmidiExactSeek, reinterpret_cast<void**>(&seek)) != mox::S_OK ||
        seek == nullptr)
        return std::nullopt;
    std::uint64_t reached = 0;
    const mox::MoxStatus status = seek->MoveTo(frame, &reached);
    seek->Release();
    if (status != mox::S_OK) return std::nullopt;
    return reached;
}

}  // namespace velmidi::gst
