// Loading velmidi.mox by path, as a player does.
#include "support/loaded_plugin.h"

namespace velmidi::testing {

LoadedPlugin::LoadedPlugin(const char* utf8Path)
{
    library_ = platform::LoadSharedLibrary(utf8Path);
    if (library_ == nullptr) {
        // Zeroed so that the message below ends properly even if no reason is written.
        char reason[512] = {};
        platform::LastLibraryError(reason, sizeof reason);
        error_ = std::string("cannot load ") + utf8Path + ": " + reason;
        return;
    }
    createInstance_ =
        reinterpret_cast<mox::CreateInstanceFn>(platform::FindSymbol(library_, "mox_CreateInstance"));
    // The library stays loaded here although Ok() is false; the destructor frees it.
    if (createInstance_ == nullptr) error_ = std::string(utf8Path) + " has no mox_CreateInstance";
}

LoadedPlugin::~LoadedPlugin()
{
    if (library_ != nullptr) platform::FreeSharedLibrary(library_);
}

mox::IMoxDecoderModule* LoadedPlugin::CreateModule(mox::IUnknown* host, mox::MoxStatus* status) const
{
    void* out = nullptr;
    // Without an entry point nothing is called, and the status is the same E_NOINTERFACE a plug-in
    // may return; Ok() tells the two apart.
    const mox::MoxStatus result = createInstance_ == nullptr
                                      ? mox::E_NOINTERFACE
                                      : createInstance_(&mox::kIidIMoxDecoderModule, &out, host);
    if (status != nullptr) *status = result;
    // Any status other than S_OK gives null, whatever out holds.
    return result == mox::S_OK ? static_cast<mox::IMoxDecoderModule*>(out) : nullptr;
}

}  // namespace velmidi::testing
