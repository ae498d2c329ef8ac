// Checking the renderer named by the settings before a song is opened.
#include "hosting/renderer_check.h"

#include <system_error>

#include "hosting/exit_codes.h"

namespace velmidi::host {

// Turns the configured renderer value into a path to a regular file with an execute bit, or throws
// HostError. The checks go from the setting to the file, so that each failure gets its own message
// and remedy. The source returned by Lookup singles out a value stored empty, which hides the
// fallback and so needs a reset rather than a first setting.
std::filesystem::path CheckedRendererPath(const SettingsStore& store)
{
    const auto [value, source] = store.Lookup(kRendererKey);
    if (value && value->empty() && source == ValueSource::Stored)
        throw HostError(ExitCode::NoRenderer,
                        "TimidiCPPath is stored empty in " + store.Path().string() +
                            "; name a renderer with 'velmidi config set TimidiCPPath PATH', "
                            "or go back to the one that came with velmidi with "
                            "'velmidi config reset'.");
    // An empty override or fallback ends here too, as does a key found in no layer.
    if (!value || value->empty())
        throw HostError(ExitCode::NoRenderer,
                        "no renderer is set and none was found beside velmidi; name one with "
                        "'velmidi config set TimidiCPPath /path/to/TimidiS4.exe'.");
    const std::filesystem::path path = *value;
    std::error_code error;
    // With an error_code a failed look-up counts as false instead of throwing filesystem_error.
    // Symbolic links are followed.
    if (!std::filesystem::is_regular_file(path, error))
        throw HostError(ExitCode::NoRenderer,
                        "the renderer " + path.string() +
                            " (TimidiCPPath) does not exist; fix it with "
                            "'velmidi config set TimidiCPPath PATH' or 'velmidi config reset'.");
    // One of the three bits is enough: mode 644 is refused, 744 passes.
    const auto perms = std::filesystem::status(path, error).permissions();
    if ((perms & (std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                  std::filesystem::perms::others_exec)) == std::filesystem::perms::none)
        throw HostError(ExitCode::NoRenderer, "the renderer " + path.string() +
                                                  " (TimidiCPPath) is not a program "
                                                  "(not executable).");
    return path;
}

}  // namespace velmidi::host
