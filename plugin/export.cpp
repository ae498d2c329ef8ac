// The module's one export: the host asks for IMoxDecoderModule and gets a new
// module bound to the host's settings store, or to an empty one.
#include "mox/mox.h"
#include "plugin/decoder_module.h"
#include "plugin/null_config.h"

namespace velmidi::mox {

namespace {

// Not one of the statuses the host expects, but the usual one for a module
// that could not be allocated.
constexpr MoxStatus kOutOfMemory = static_cast<MoxStatus>(0x8007000Eu);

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

// The host's diagnostics sink with one reference for the caller, or null:
// optional, so a host that does not know it simply refuses it.
IVelmidiDiagnostics* SinkFromHost(IUnknown* host) noexcept
{
    void* sink = nullptr;
    if (host == nullptr || host->QueryInterface(&kIidIVelmidiDiagnostics, &sink) != S_OK) return nullptr;
    return static_cast<IVelmidiDiagnostics*>(sink);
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
    if (store == nullptr) return kOutOfMemory;
    IVelmidiDiagnostics* sink = SinkFromHost(host);
    auto* module = new (std::nothrow) VelmidiDecoderModule(store, sink);
    if (module != nullptr) *out = static_cast<IMoxDecoderModule*>(module);
    if (sink != nullptr) sink->Release();
    store->Release();
    return module != nullptr ? S_OK : kOutOfMemory;
}
