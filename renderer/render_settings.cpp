// The settings snapshot taken at each Open: six reads from the store, each
// checked against the values the renderers can take, and the choice between
// one renderer and one per port.
#include <cstdint>

#include "common/text16.h"
#include "renderer/renderer.h"

namespace velmidi::renderer {

namespace {

constexpr char16_t kSection[] = u"General";

// A stored integer as the 32-bit value it was saved as.
std::int32_t Low32(std::int64_t value)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

std::int32_t ValidMultiportMode(std::int64_t stored)
{
    const std::int32_t mode = Low32(stored);
    return mode >= -1 && mode <= 1 ? mode : -1;
}

std::int32_t ValidSampleRate(std::int64_t stored)
{
    const std::int32_t rate = Low32(stored);
    return rate == 44100 || rate == 48000 || rate == -44100 || rate == -48000 ? rate : 44100;
}

// A value out of range plays the song as written: an unknown count must not
// lengthen a song by surprise.
std::int32_t ValidLoopCount(std::int64_t stored)
{
    const std::int32_t count = Low32(stored);
    return count >= 0 && count <= kMaxLoopCount ? count : 0;
}

std::int32_t ValidLoopFadeMs(std::int64_t stored)
{
    const std::int32_t fadeMs = Low32(stored);
    return fadeMs >= 0 && fadeMs <= kMaxLoopFadeMs ? fadeMs : 0;
}

}  // namespace

RenderSettings ReadRenderSettings(mox::IMoxConfig* store)
{
    RenderSettings settings{};
    settings.multiportMode = -1;
    settings.sampleRate = 44100;
    if (store == nullptr) return settings;
    store->GetStr(kSection, u"TimidiCPPath", settings.rendererPath, sizeof settings.rendererPath, u"");
    settings.rendererPath[kPathUnits - 1] = 0;  // a store that filled the buffer whole still leaves a string
    settings.multiportMode = ValidMultiportMode(store->GetInt(kSection, u"MultiportMode", -1));
    settings.skipSilence = store->GetInt(kSection, u"SkipSilence", 0) != 0 ? 1 : 0;
    settings.sampleRate = ValidSampleRate(store->GetInt(kSection, u"SampleRate", 44100));
    // Read after the first four: a store that knows only those answers the defaults.
    settings.loopCount = ValidLoopCount(store->GetInt(kSection, u"LoopCount", 0));
    settings.loopFadeMs = ValidLoopFadeMs(store->GetInt(kSection, u"LoopFadeMs", 0));
    return settings;
}

bool IsTimidiS4Path(const char16_t* path)
{
    const char16_t* separator = common::U16FindLast(path, platform::PathSeparator());
    return separator != nullptr && common::U16EqualNoCase(separator + 1, u"TimidiS4.exe");
}

PortMode ResolveMultiportMode(const RenderSettings& settings)
{
    if (settings.multiportMode == 0) return PortMode::SplitPerPort;
    if (settings.multiportMode == 1) return PortMode::OneRenderer;
    return IsTimidiS4Path(settings.rendererPath) ? PortMode::OneRenderer : PortMode::SplitPerPort;
}

}  // namespace velmidi::renderer
