// Opening a song through the loaded plug-in for the element.
#include "gst/song_decoder.h"

#include <optional>
#include <system_error>

#include "host/exit_codes.h"
#include "host/renderer_check.h"
#include "host/song_census.h"

namespace velmidi::gst {
namespace {

constexpr std::uint32_t kChunkFrames = 4096;  // about 93 ms at 44100 Hz: small enough for quick seeks

std::optional<std::filesystem::path> FindBesideElement(const std::filesystem::path& folder,
                                                       const std::string& fileName)
{
    for (const auto& candidate : BesideElement(folder, fileName)) {
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    }
    return std::nullopt;
}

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

bool StreamableFormat(const mox::SoundInfo& info)
{
    const bool known = info.bitsPerSample == 16 || info.bitsPerSample == 24 || info.bitsPerSample == -64;
    return known && info.channels == 2 && info.sampleRate != 0;
}

}  // namespace

std::vector<std::filesystem::path> BesideElement(const std::filesystem::path& elementFolder,
                                                 const std::string& fileName)
{
    return {elementFolder / fileName, (elementFolder / ".." / "velmidi" / fileName).lexically_normal()};
}

SongDecoder::SongDecoder(const std::filesystem::path& elementFolder, std::vector<std::uint8_t> bytes,
                         const std::string& realFileName, const std::string& songName)
    : store_(host::DefaultSettingsPath()), songName_(songName)
{
    // The renderer installed with the element, while the settings name none;
    // never written to the file.
    if (const auto renderer = FindBesideElement(elementFolder, kRendererFileName))
        store_.SetFallback(host::kRendererKey, renderer->string());
    const host::SongFacts facts = host::InspectSong(bytes, songName, &store_);
    if (host::HasNothingToPlay(facts))
        throw host::HostError(host::ExitCode::NotMidi, host::NothingToPlayMessage(songName));
    host::CheckedRendererPath(store_);
    plugin_ = std::make_unique<host::LoadedPlugin>(PluginPath(elementFolder), &store_);
    pathTaken_ = host::DescribePath(facts);

    std::string fileName = realFileName;
    if (fileName.empty()) {
        temporary_ = host::MakePrivateFile(host::PrivateFileKind::ElementSong, bytes.data(), bytes.size());
        fileName = temporary_.Path().string();
    }
    file_ = std::make_unique<host::SongFile>(std::move(bytes), fileName);

    mox::SoundInfo requested{};
    requested.size = sizeof requested;
    const std::uint32_t songs = plugin_->Module()->Open(&requested, file_.get(), nullptr, &decoder_.decoder);
    if (decoder_.decoder == nullptr || songs == 0)
        throw host::HostError(host::ExitCode::RendererFailed,
                              "velmidi.mox could not open " + songName + " (" + pathTaken_ +
                                  "): the renderer " + store_.Lookup(host::kRendererKey).first.value_or("") +
                                  " did not start, did not answer, or its ports disagree on the format; "
                                  "choose another with 'velmidi config set TimidiCPPath PATH'.");
    if (decoder_.decoder->Select(1, &info_, nullptr, 0) == 0 || info_ == nullptr || !StreamableFormat(*info_))
        throw host::HostError(host::ExitCode::RendererFailed,
                              songName + ": the renderer answered a format velmididec cannot stream.");
    durationNs_ = info_->duration != mox::kUnknownDuration
                      ? info_->duration * 100
                      : static_cast<std::uint64_t>(facts.endTimeMs) * 1000000;
    streamLengthNs_ = static_cast<std::uint64_t>(host::StreamLengthMs(facts)) * 1000000;
    leadInNs_ = static_cast<std::uint64_t>(host::StreamLeadInMs(facts)) * 1000000;
}

std::uint32_t SongDecoder::FrameBytes() const
{
    const std::uint32_t sampleBytes = info_->bitsPerSample == -64 ? 8 : info_->bitsPerSample / 8;
    return sampleBytes * info_->channels;
}

std::uint32_t SongDecoder::ChunkFrames() const
{
    return info_->maxRenderFrames != 0 ? std::min(info_->maxRenderFrames, kChunkFrames) : kChunkFrames;
}

std::uint32_t SongDecoder::Render(void* buffer, std::uint32_t frames)
{
    return std::min(decoder_.decoder->Render(buffer, std::min(frames, ChunkFrames())), frames);
}

std::uint64_t SongDecoder::Seek(std::uint64_t frame)
{
    return decoder_.decoder->Seek(frame, 0);
}

}  // namespace velmidi::gst
