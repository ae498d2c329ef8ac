// Shared helpers of the renderer tests.
#include "renderer_harness.h"

#include <cstring>

#include "common/text16.h"
#include "platform/platform.h"

namespace velmidi::testing {

namespace fs = std::filesystem;

// The wanted fault is passed on as the program's file name: "crash-3" gives crash-3.exe in the
// scratch folder, linked to the one faulty renderer.
fs::path FaultyRenderer(const ScratchFolder& folder, const std::string& fault)
{
    return LinkProgram(VELMIDI_FAULTY_RENDERER, folder.Path() / (fault + ".exe"));
}

fs::path RealRenderer(const char* fileName)
{
#ifdef VELMIDI_RENDERER_DIR
    const fs::path path = fs::path(VELMIDI_RENDERER_DIR) / fileName;
    // An empty path tells the caller that there is no such program, so it can skip its test.
    return fs::exists(path) ? path : fs::path();
#else
    (void)fileName;
    return {};
#endif
}

renderer::RenderSettings SettingsFor(const fs::path& rendererPath, std::int32_t skipSilence,
                                     std::int32_t sampleRate)
{
    renderer::RenderSettings settings = {};
    common::U16CopyCut(settings.rendererPath, renderer::kPathUnits, rendererPath.u16string().c_str());
    settings.multiportMode = 0;
    settings.skipSilence = skipSilence;
    settings.sampleRate = sampleRate;
    return settings;
}

DecoderPtr LaunchDecoder(const renderer::RenderSettings& settings, const fs::path& songFile,
                         std::uint32_t startMs, std::uint32_t requestedRate)
{
    mox::SoundInfo requested = {};
    requested.size = sizeof requested;
    requested.sampleRate = requestedRate;
    DecoderPtr decoder(new renderer::VelmidiSinglePortDecoder());
    // Returning here destroys the decoder, so a failed launch has released what it held by the
    // time the caller sees null.
    if (decoder->Launch(settings, &requested, songFile.u16string().c_str(), startMs) == 0) return nullptr;
    return decoder;
}

std::vector<std::uint8_t> RenderBytes(renderer::VelmidiSinglePortDecoder& decoder, std::uint32_t frames)
{
    // Two channels are assumed: 16 bits give 4 bytes a frame, 24 bits give 6. The width comes from
    // info, so the decoder must have been launched.
    const std::size_t bytesPerFrame = static_cast<std::size_t>(decoder.info.bitsPerSample) / 8 * 2;
    std::vector<std::uint8_t> bytes(frames * bytesPerFrame);
    const std::uint32_t done = decoder.Render(bytes.data(), frames);
    // The result is cut to the frames really delivered; callers take a short or empty result as
    // the end of the stream.
    bytes.resize(done * bytesPerFrame);
    return bytes;
}

namespace {

// The counts are 32-bit words side by side: word 0 counts block answers, word 1 restarts. The link
// must still have its shared block open.
std::uint32_t RendererWord(const renderer::RendererLink& link, int index)
{
    std::uint32_t word;
    // A renderer that offers the extension keeps its counts in its record.
    const std::uint8_t* counts =
        link.extension != nullptr ? link.extension->reserved : link.sharedBlock->rendererOwn;
    // The counts are stored as plain bytes, so copying them avoids reading through a misaligned or
    // wrongly typed pointer.
    std::memcpy(&word, counts + 4 * index, 4);
    return word;
}

}  // namespace

std::uint32_t BlockAnswers(const renderer::RendererLink& link)
{
    return RendererWord(link, 0);
}
std::uint32_t Restarts(const renderer::RendererLink& link)
{
    return RendererWord(link, 1);
}

}  // namespace velmidi::testing
