// Setting up the store and the plug-in for a command.
#include "host/session.h"

#include <system_error>

#include "host/exit_codes.h"

namespace velmidi::host {
namespace {

SettingsStore& WithFallbacks(SettingsStore& store)
{
    // The renderer built or installed with this host, so that the main job
    // needs no set-up; never written to the file, so a moved install stays right.
    if (const auto renderer = FindBesideHost(kDefaultRendererName))
        store.SetFallback(kRendererKey, renderer->string());
    return store;
}

}  // namespace

Session::Session(const SessionOptions& options)
    : store_(DefaultSettingsPath()),
      plugin_(options.pluginPath, &WithFallbacks(store_)),
      table_(ReadSettingsTable(plugin_.Module()))
{
    for (const std::string& item : options.overrides) {
        const auto equals = item.find('=');
        if (equals == std::string::npos || equals == 0)
            throw HostError(ExitCode::Usage, "--set takes Key=Value, not \"" + item + "\".");
        const std::string key = item.substr(0, equals);
        const std::string value = item.substr(equals + 1);
        const std::string refusal = CheckSettingValue(Entry(key), value);
        if (!refusal.empty()) throw HostError(ExitCode::Usage, "--set " + item + ": " + refusal);
        store_.Override(key, value);
    }
}

const SettingInfo& Session::Entry(const std::string& key) const
{
    if (const SettingInfo* entry = table_.Find(key)) return *entry;
    throw HostError(ExitCode::Usage, "\"" + key + "\" is not a setting of the plug-in; the settings are: " +
                                         table_.KeyList() + ".");
}

std::filesystem::path Session::CheckedRendererPath() const
{
    const auto [value, source] = store_.Lookup(kRendererKey);
    if (value && value->empty() && source == ValueSource::Stored)
        throw HostError(ExitCode::NoRenderer,
                        "TimidiCPPath is stored empty in " + store_.Path().string() +
                            "; name a renderer with 'velmidi config set TimidiCPPath PATH', "
                            "or go back to the one that came with velmidi with "
                            "'velmidi config reset'.");
    if (!value || value->empty())
        throw HostError(ExitCode::NoRenderer,
                        "no renderer is set and none was found beside velmidi; name one with "
                        "'velmidi config set TimidiCPPath /path/to/TimidiS4.exe'.");
    const std::filesystem::path path = *value;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        throw HostError(ExitCode::NoRenderer,
                        "the renderer " + path.string() +
                            " (TimidiCPPath) does not exist; fix it with "
                            "'velmidi config set TimidiCPPath PATH' or 'velmidi config reset'.");
    const auto perms = std::filesystem::status(path, error).permissions();
    if ((perms & (std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                  std::filesystem::perms::others_exec)) == std::filesystem::perms::none)
        throw HostError(ExitCode::NoRenderer, "the renderer " + path.string() +
                                                  " (TimidiCPPath) is not a program "
                                                  "(not executable).");
    return path;
}

}  // namespace velmidi::host
