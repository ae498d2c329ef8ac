// The module's one export: the host asks for IMoxDecoderModule and gets a new
// module bound to the host's settings store, or to an empty one. The host
// object is asked for its services once and for nothing else, and no
// reference on it is kept: velmidi's extras are the module's to offer.
#include "mox/mox.h"
#include "mox/velmidi.h"
#include "plugin/decoder_module.h"
#include "plugin/null_config.h"

namespace velmidi::mox {

namespace {

// The host's store for this plug-in with one reference for the caller, or null.
IMoxConfig* StoreFromHost(IUnknown* host) noexcept
{
    if (host == nullptr) return nullptr;
    void* services = nullptr;
    if (host->QueryInterface(&kIidIMoxHostServices, &services) != S_OK || services == nullptr) return nullptr;
    auto* hostServices = static_cast<IMoxHostServices*>(services);
    void* store = nullptr;
    hostServices->CreateObject(&kIidIMoxConfig, &kVelmidiModuleGuid, 0, 0, 0, &store);
    hostServices->Release();
    return static_cast<IMoxConfig*>(store);
}

}  // namespace

}  // namespace velmidi::mox

extern "C" __attribute__((visibility("default"))) velmidi::mox::MoxStatus mox_CreateInstance(
    const velmidi::mox::MoxGuid* iid, void** out, velmidi::mox::IUnknown* host) noexcept
{
    using namespace velmidi::mox;
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    if (iid == nullptr || !SameGuid(*iid, kIidIMoxDecoderModule)) return E_NOINTERFACE;
    IMoxConfig* store = StoreFromHost(host);
    if (store == nullptr) store = new (std::nothrow) ZuMoxNullConfig();
    if (store == nullptr) return E_OUTOFMEMORY;
    auto* module = new (std::nothrow) VelmidiDecoderModule(store);
    if (module != nullptr) *out = static_cast<IMoxDecoderModule*>(module);
    store->Release();
    return module != nullptr ? S_OK : E_OUTOFMEMORY;
}
