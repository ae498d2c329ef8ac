#pragma once
// Finding and loading velmidi.mox the way a media player does (by path,
// through its one export), and the places the host looks for it and for the
// renderer program: its own folder first, then ../lib/velmidi/ (the install).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "hosting/host_objects.h"
#include "hosting/plugin_reports.h"
#include "mox/mox.h"
#include "platform/platform.h"

namespace velmidi::host {

inline constexpr char kPluginFileName[] = "velmidi.mox";
inline constexpr char kDefaultRendererName[] = "TimidiS4.exe";

std::filesystem::path ExecutableFolder();                                    // folder of the running velmidi
std::vector<std::filesystem::path> BesideHost(const std::string& fileName);  // candidates, in search order
std::optional<std::filesystem::path> FindBesideHost(const std::string& fileName);  // first that exists

// The library and one module made with a host object that gives store.
// Release every decoder before this is destroyed: it frees the library.
class LoadedPlugin {
public:
    // pluginPath empty: the default places. Throws HostError(NoPlugin).
    LoadedPlugin(const std::filesystem::path& pluginPath, mox::IMoxConfig* store);
    ~LoadedPlugin();
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    mox::IMoxDecoderModule* Module() const { return module_; }
    // velmidi's extension of the module, which holds the host's sink; null
    // when the module offers none (another plug-in, or an older one).
    mox::IVelmidiModule* Extension() const { return extension_; }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    DiagnosticsSink diagnostics_;  // before the module, which holds it
    HostServices services_;
    platform::Library* library_ = nullptr;
    mox::IMoxDecoderModule* module_ = nullptr;
    mox::IVelmidiModule* extension_ = nullptr;  // one reference of its own
};

}  // namespace velmidi::host
