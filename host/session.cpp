// Setting up the store and the plug-in for a command.
#include "host/session.h"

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
    return host::CheckedRendererPath(store_);
}

}  // namespace velmidi::host
