// Setting up the store and the plug-in for a command.
#include "host/session.h"

#include "host/setting_keys.h"
#include "hosting/exit_codes.h"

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
        if (equals == 0) throw HostError(ExitCode::Usage, "--set takes KEY=VALUE, not \"" + item + "\".");
        // "--set SkipSilence 1" leaves the value behind as another word.
        if (equals == std::string::npos)
            throw HostError(ExitCode::Usage,
                            "--set takes KEY=VALUE as one word, with no space around the '=': "
                            "write --set " +
                                item + "=VALUE.");
        const SettingInfo& entry = Entry(item.substr(0, equals));
        const std::string value = StoredForm(entry, item.substr(equals + 1));
        const std::string refusal = CheckSettingValue(entry, value);
        if (!refusal.empty()) throw HostError(ExitCode::Usage, "--set " + item + ": " + refusal);
        store_.Override(entry.key, value);
    }
}

const SettingInfo& Session::Entry(const std::string& key) const
{
    if (const SettingInfo* entry = table_.Find(key)) return *entry;
    if (const SettingInfo* entry = FindKeyAnyCase(table_, key)) return *entry;
    const std::string nearest = NearestKey(table_, key);
    throw HostError(ExitCode::Usage, "\"" + key + "\" is not a setting of the plug-in" +
                                         (nearest.empty() ? "" : " (did you mean " + nearest + "?)") +
                                         "; the settings are: " + table_.KeyList() + ".");
}

std::string StoredForm(const SettingInfo& entry, const std::string& value)
{
    // The plug-in may be asked from any folder: a relative renderer path
    // would name another file there.
    if (entry.type == mox::SettingType::FilePath && !value.empty() &&
        std::filesystem::path(value).is_relative())
        return std::filesystem::absolute(value).lexically_normal().string();
    return value;
}

std::filesystem::path Session::CheckedRendererPath() const
{
    return host::CheckedRendererPath(store_);
}

}  // namespace velmidi::host
