#pragma once
// The module object the export hands to the host: its description, its
// settings store, and the four module operations.

#include <cstdint>

#include "mox/mox.h"
#include "renderer/renderer.h"

namespace velmidi::mox {

class VelmidiDecoderModule final : public ZuMoxUnknownImpl<IMoxDecoderModule> {
public:
    // Takes a reference of its own on store, and on sink when the host
    // offered one, held until destruction.
    explicit VelmidiDecoderModule(IMoxConfig* store, IVelmidiDiagnostics* sink = nullptr) noexcept;
    ~VelmidiDecoderModule() override;

    const ModuleInfo* GetInfo(const ModuleInfo** out) noexcept override;
    // Always writes out (the decoder or null) when out is given; returns the
    // decoder's song count, 0 when there is none.
    std::uint32_t Open(const SoundInfo* requested, IMoxFile* file, void* extra,
                       IMoxDecoder** out) noexcept override;
    std::int32_t EnumSettings(IMoxSettingSink* sink) noexcept override;
    std::int32_t ApplySetting(const char16_t* section, const char16_t* key, std::uintptr_t arg3,
                              std::uintptr_t arg4, const char16_t* value) noexcept override;

    ModuleInfo info;                    // filled at construction, never changed
    IMoxConfig* config;                 // one reference for the module's life
    renderer::Diagnostics diagnostics;  // the host's sink, or the platform's debug output
};

}  // namespace velmidi::mox
