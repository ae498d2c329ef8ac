#pragma once
// What every command that talks to the plug-in starts from: the settings
// store (with the renderer beside the host as fallback and the run's
// overrides), the loaded plug-in and its settings table.

#include <filesystem>
#include <string>
#include <vector>

#include "host/settings_table.h"
#include "hosting/plugin_loader.h"
#include "hosting/renderer_check.h"
#include "hosting/settings_store.h"

namespace velmidi::host {

struct SessionOptions {
    std::filesystem::path pluginPath;    // empty: the default places
    std::vector<std::string> overrides;  // "Key=Value", for this run only
};

class Session {
public:
    // Throws HostError: a damaged settings file, no plug-in, a refused override.
    explicit Session(const SessionOptions& options);

    SettingsStore& Store() { return store_; }
    LoadedPlugin& Plugin() { return plugin_; }
    mox::IMoxDecoderModule* Module() const { return plugin_.Module(); }
    const SettingsTable& Table() const { return table_; }
    // The entry for key, matched in any case; throws HostError(Usage)
    // suggesting the nearest key and naming them all.
    const SettingInfo& Entry(const std::string& key) const;
    // The renderer Open will start; throws HostError(NoRenderer) when it is unset or no program.
    std::filesystem::path CheckedRendererPath() const;

private:
    SettingsStore store_;  // declared first: the module holds a reference on it
    LoadedPlugin plugin_;
    SettingsTable table_;
};

// The value as it is stored for entry: a relative file path made absolute.
std::string StoredForm(const SettingInfo& entry, const std::string& value);

}  // namespace velmidi::host
