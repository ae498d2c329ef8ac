// Shared helpers of the renderer tests.
#include "renderer_harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/text16.h"
#include "platform/platform.h"

namespace velmidi::testing {

namespace fs = std::filesystem;

fs::path FaultyRenderer(const ScratchFolder& folder, const std::string& fault)
{
    return LinkProgram(VELMIDI_FAULTY_RENDERER, folder.Path() / (fault + ".exe"));
}

fs::path RealRenderer(const char* fileName)
{
#ifdef VELMIDI_RENDERER_DIR
    const fs::path path = fs::path(VELMIDI_RENDERER_DIR) / fileName;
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
    if (decoder->Launch(settings, &requested, songFile.u16string().c_str(), startMs) == 0) return nullptr;
    return decoder;
}

std::vector<std::uint8_t> RenderBytes(renderer::VelmidiSinglePortDecoder& decoder, std::uint32_t frames)
{
    const std::size_t bytesPerFrame = static_cast<std::size_t>(decoder.info.bitsPerSample) / 8 * 2;
    std::vector<std::uint8_t> bytes(frames * bytesPerFrame);
    const std::uint32_t done = decoder.Render(bytes.data(), frames);
    bytes.resize(done * bytesPerFrame);
    return bytes;
}

namespace {

std::uint32_t RendererWord(const renderer::RendererLink& link, int index)
{
    std::uint32_t word;
    std::memcpy(&word, link.sharedBlock->rendererOwn + 4 * index, 4);
    return word;
}

fs::path PrivateFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return fs::path(runtime) / "velmidi";
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Uid:", 0) != 0) continue;
        std::istringstream fields(line.substr(4));
        std::string real, effective;
        fields >> real >> effective;
        return fs::path("/tmp") / ("velmidi-" + effective);
    }
    return {};
}

std::size_t CountEntries(const fs::path& folder, const std::string& part)
{
    std::size_t count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (part.empty() || entry.path().filename().string().find(part) != std::string::npos) ++count;
    return count;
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

// Under wine /proc is there too, but it is the emulator's, not this program's.
bool CensusAvailable()
{
    return platform::PathSeparator() == u'/' && fs::exists("/proc/self/fd");
}

Census TakeCensus()
{
    Census census = {};
    if (!CensusAvailable()) return census;
    census.descriptors = CountEntries("/proc/self/fd", "");
    const unsigned long self = platform::CurrentProcessId();
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(text.substr(close + 1));
        char state = 0;
        unsigned long parent = 0;
        fields >> state >> parent;
        if (parent != self) continue;
        ++census.children;
        if (state == 'Z') ++census.zombies;
    }
    char tag[32];
    std::snprintf(tag, sizeof tag, "velmidi_%08lx", self);
    census.names = CountEntries(PrivateFolder(), tag);
    return census;
}

std::string Describe(const Census& census)
{
    return "descriptors " + std::to_string(census.descriptors) + ", children " +
           std::to_string(census.children) + ", zombies " + std::to_string(census.zombies) + ", names " +
           std::to_string(census.names);
}

}  // namespace velmidi::testing
