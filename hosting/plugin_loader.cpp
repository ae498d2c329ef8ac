// Loading velmidi.mox and creating its module, as a player does.
#include "hosting/plugin_loader.h"

#include <system_error>

#include "hosting/exit_codes.h"

namespace velmidi::host {

// Finds the plug-in library, loads it and holds the module made from it for as long as a
// LoadedPlugin lives. An empty path starts a search of the places BesideHost lists; a given path
// is used without a search. The constructor then loads the library, looks up its export, creates
// the module and asks for the optional extension, and the destructor undoes this in reverse.
std::filesystem::path ExecutableFolder()
{
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : self.parent_path();
}

std::vector<std::filesystem::path> BesideHost(const std::string& fileName)
{
    const auto folder = ExecutableFolder();
    // From /usr/bin the second candidate is /usr/lib/velmidi/ plus the name. lexically_normal
    // removes the ".." from the text alone, without looking at the disk.
    return {folder / fileName, (folder / ".." / "lib" / "velmidi" / fileName).lexically_normal()};
}

std::optional<std::filesystem::path> FindBesideHost(const std::string& fileName)
{
    for (const auto& candidate : BesideHost(fileName)) {
        std::error_code error;
        // With an error code given, a candidate that is missing or cannot be examined yields false
        // instead of throwing, and the search moves on.
        if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    }
    return std::nullopt;
}

LoadedPlugin::LoadedPlugin(const std::filesystem::path& pluginPath, mox::IMoxConfig* store) : services_(store)
{
    if (pluginPath.empty()) {
        const auto found = FindBesideHost(kPluginFileName);
        if (!found) {
            std::string places;
            for (const auto& p : BesideHost(kPluginFileName)) places += "\n  " + p.string();
            throw HostError(ExitCode::NoPlugin, "cannot find velmidi.mox; looked in:" + places +
                                                    "\nBuild or install it, or name it with --plugin PATH.");
        }
        path_ = *found;
    } else {
        path_ = std::filesystem::absolute(pluginPath);
    }
    library_ = platform::LoadSharedLibrary(path_.c_str());
    if (library_ == nullptr) {
        // Zero-filled so that the message below still gets a terminated string if no reason is
        // written.
        char reason[512] = {};
        platform::LastLibraryError(reason, sizeof reason);
        throw HostError(ExitCode::NoPlugin, "cannot load the plug-in " + path_.string() + ": " + reason);
    }
    auto create =
        reinterpret_cast<mox::CreateInstanceFn>(platform::FindSymbol(library_, "mox_CreateInstance"));
    void* out = nullptr;
    // A missing export is given the status of a refused interface, so both cases end in the one
    // error below.
    const mox::MoxStatus status =
        create == nullptr ? mox::E_NOINTERFACE : create(&mox::kIidIMoxDecoderModule, &out, &services_);
    if (status != mox::S_OK || out == nullptr) {
        // The destructor does not run when a constructor throws, so the library must be freed here
        // by hand.
        platform::FreeSharedLibrary(library_);
        throw HostError(ExitCode::NoPlugin, path_.string() +
                                                " is not a velmidi plug-in (no module from "
                                                "mox_CreateInstance).");
    }
    module_ = static_cast<mox::IMoxDecoderModule*>(out);
    void* extension = nullptr;
    // The extension is optional: on refusal extension_ stays null and loading still succeeds, only
    // without a diagnostics sink.
    if (module_->QueryInterface(&mox::kIidIVelmidiModule, &extension) == mox::S_OK && extension != nullptr) {
        extension_ = static_cast<mox::IVelmidiModule*>(extension);
        extension_->SetDiagnostics(&diagnostics_);
    }
}

LoadedPlugin::~LoadedPlugin()
{
    // Both references go back before the library is freed, since the code of Release lies inside
    // it. diagnostics_ and services_ are members, so they outlive this body and stay valid during
    // these calls.
    if (extension_ != nullptr) extension_->Release();
    if (module_ != nullptr) module_->Release();
    if (library_ != nullptr) platform::FreeSharedLibrary(library_);
}

}  // namespace velmidi::host
