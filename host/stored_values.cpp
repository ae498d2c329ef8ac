// The plug-in's reading of stored values, as its snapshot of the settings
// takes them: the low 32 bits of a number, defaults for everything else.
#include "host/stored_values.h"

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

namespace velmidi::host {
namespace {

// As the settings store's GetInt reads text: a whole number, '+' allowed.
std::optional<std::int64_t> StoredNumber(const std::string& text)
{
    std::int64_t value = 0;
    // from_chars accepts a leading '-' but not a '+', so the '+' is stepped over first: "+5" reads
    // as 5.
    const char* first = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    // The whole text has to be used up, so "12x", " 12", an empty text and a number beyond 64 bits
    // are all refused.
    if (error != std::errc() || end != text.data() + text.size() || first == end) return std::nullopt;
    return value;
}

// Drops the upper half, so 4294967297 becomes 1 and 4294967295 becomes -1. Going through the
// unsigned type makes the wrap well defined.
std::int32_t Low32(std::int64_t value)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// Builds only the explanation and changes no setting: fallback and fallbackMeans are words for the
// message and have to agree with what the plug-in really does. The range test sees the low 32
// bits, while the message quotes the text as stored.
std::string NumberSetting(const std::string& value, std::int64_t fallback, const std::string& fallbackMeans,
                          bool (*allowed)(std::int32_t), const std::string& allowedText)
{
    const auto number = StoredNumber(value);
    const std::string uses =
        "the plug-in uses " + std::to_string(fallback) + " (" + fallbackMeans + ") instead: ";
    if (!number) return uses + "\"" + value + "\" is not a whole number";
    if (!allowed(Low32(*number))) return uses + value + " is not " + allowedText;
    return {};
}

std::string RendererPath(const std::string& value)
{
    std::error_code error;
    if (value.empty()) return "no renderer is named: every render fails (exit 6)";
    if (!std::filesystem::is_regular_file(value, error))
        return "there is no such file: every render fails (exit 6) until it is set right";
    // One execute bit of the three is enough, whoever the file belongs to. If the status cannot be
    // read, the permissions are perms::unknown, which has these bits set, so no complaint is made.
    const auto perms = std::filesystem::status(value, error).permissions();
    const auto exec = std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                      std::filesystem::perms::others_exec;
    if ((perms & exec) == std::filesystem::perms::none)
        return "it is not a program (not executable): every render fails (exit 6)";
    return {};
}

}  // namespace

// Picks the rule by the entry's key; a key without a rule here gets an empty answer, the same as a
// value used as it stands.
std::string IgnoredBecause(const SettingInfo& entry, const std::string& value)
{
    if (entry.key == "MultiportMode")
        return NumberSetting(
            value, -1, "decide by the renderer's name", [](std::int32_t v) { return v >= -1 && v <= 1; },
            "-1, 0 or 1");
    if (entry.key == "SampleRate")
        return NumberSetting(
            value, 44100, "44100 Hz",
            [](std::int32_t v) { return v == 44100 || v == 48000 || v == -44100 || v == -48000; },
            "44100, 48000, -44100 or -48000");
    // Does not go through NumberSetting because a number other than 0 or 1 is not replaced by the
    // default: 2 is reported as read as on, and only text that is no number falls back to 0.
    if (entry.key == "SkipSilence") {
        const auto number = StoredNumber(value);
        if (!number) return "the plug-in uses 0 (off) instead: \"" + value + "\" is not a whole number";
        if (*number != 0 && *number != 1) return "the plug-in reads it as 1 (on): any value but 0 is on";
        return {};
    }
    if (entry.key == "LoopCount")
        return NumberSetting(
            value, 0, "the song as written", [](std::int32_t v) { return v >= 0 && v <= 99; }, "0 to 99");
    if (entry.key == "LoopFadeMs")
        return NumberSetting(
            value, 0, "no fade", [](std::int32_t v) { return v >= 0 && v <= 60000; }, "0 to 60000");
    if (entry.key == "TimidiCPPath") return RendererPath(value);
    return {};
}

}  // namespace velmidi::host
