#pragma once
// The module object the export hands to the host: its description, its
// settings store, the four module operations, and velmidi's own extension
// for a host that asks for it.

#include <cstdint>

#include "mox/mox.h"
#include "mox/velmidi.h"
#include "renderer/renderer.h"

namespace velmidi::mox {

class VelmidiDecoderModule final : public ZuMoxUnknownImpl<IMoxDecoderModule>,
                                   public IVelmidiModule,
                                   public IVelmidiSongDetails {
public:
    // Takes a reference of its own on store, held until destruction.
    explicit VelmidiDecoderModule(IMoxConfig* store) noexcept;
    ~VelmidiDecoderModule() override;

    MoxStatus QueryInterface(const MoxGuid* iid, void** out) noexcept override;
    std::uint32_t AddRef() noexcept override { return ZuMoxUnknownImpl::AddRef(); }
    std::uint32_t Release() noexcept override { return ZuMoxUnknownImpl::Release(); }

    const ModuleInfo* GetInfo(const ModuleInfo** out) noexcept override;
    // Always writes out (the decoder or null) when out is given; returns the
    // decoder's song count, 0 when there is none.
    std::uint32_t Open(const SoundInfo* requested, IMoxFile* file, void* extra,
                       IMoxDecoder** out) noexcept override;
    std::int32_t EnumSettings(IMoxSettingSink* sink) noexcept override;
    std::int32_t ApplySetting(const char16_t* section, const char16_t* key, std::uintptr_t arg3,
                              std::uintptr_t arg4, const char16_t* value) noexcept override;

    void SetDiagnostics(IVelmidiDiagnostics* sink) noexcept override;
    MoxStatus DescribeSong(const void* bytes, std::uint32_t size, SongDescription* out, CutRecord* cuts,
                           std::int32_t capacity) noexcept override;
    MoxStatus GetSongDetails(const void* bytes, std::uint32_t size, SongDetails* out,
                             const SongDetailsRoom* room) noexcept override;

    ModuleInfo info;                    // filled at construction, never changed
    IMoxConfig* config;                 // one reference for the module's life
    renderer::Diagnostics diagnostics;  // the sink a host handed in, or the platform's debug output
};

}  // namespace velmidi::mox
