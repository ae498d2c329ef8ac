// The module's one export: the host asks for IMoxDecoderModule and gets a new
// module bound to the host's settings store, or to an empty one. The host
// object is asked for its services once and for nothing else, and no
// reference on it is kept: velmidi's extras are the module's to offer.
#include "mox/mox.h"
#include "mox/velmidi.h"
#include "plugin/decoder_module.h"
#include "plugin/null_config.h"

namespace velmidi::plugin {

namespace {

// The host's store for this plug-in with one reference for the caller, or null.
mox::IMoxConfig* StoreFromHost(mox::IUnknown* host) noexcept
{
    if (host == nullptr) return nullptr;
    void* services = nullptr;
    if (host->QueryInterface(&mox::kIidIMoxHostServices, &services) != mox::S_OK || services == nullptr)
        return nullptr;
    auto* hostServices = static_cast<mox::IMoxHostServices*>(services);
    void* store = nullptr;
    hostServices->CreateObject(&mox::kIidIMoxConfig, &mox::kVelmidiModuleGuid, 0, 0, 0, &store);
    hostServices->Release();
    return static_cast<mox::IMoxConfig*>(store);
}

}  // namespace

}  // namespace velmidi::plugin

extern "C" __attribute__((visibility("default"))) velmidi::mox::MoxStatus mox_CreateInstance(
    const velmidi::mox::MoxGuid* iid, void** out, velmidi::mox::IUnknown* host) noexcept
{
    using namespace velmidi;
    using namespace velmidi::plugin;
    if (out == nullptr) return mox::E_INVALIDARG;
    *out = nullptr;
    if (iid == nullptr || !mox::SameGuid(*iid, mox::kIidIMoxDecoderModule)) return mox::E_NOINTERFACE;
    mox::IMoxConfig* store = StoreFromHost(host);
    if (store == nullptr) store = new (std::nothrow) ZuMoxNullConfig();
    if (store == nullptr) return mox::E_OUTOFMEMORY;
    auto* module = new (std::nothrow) VelmidiDecoderModule(store);
    if (module != nullptr) *out = static_cast<mox::IMoxDecoderModule*>(module);
    store->Release();
    return module != nullptr ? mox::S_OK : mox::E_OUTOFMEMORY;
}
