#pragma once
// The module object the export hands to the host: its description, its
// settings store, the four module operations, and velmidi's own extension
// for a host that asks for it.

#include <cstdint>

#include "mox/mox.h"
#include "mox/velmidi.h"
#include "renderer/renderer.h"

namespace velmidi::plugin {

class VelmidiDecoderModule final : public mox::ZuMoxUnknownImpl<mox::IMoxDecoderModule>,
                                   public mox::IVelmidiModule,
                                   public mox::IVelmidiSongDetails {
public:
    // Takes a reference of its own on store, held until destruction.
    explicit VelmidiDecoderModule(mox::IMoxConfig* store) noexcept;
    ~VelmidiDecoderModule() override;

    mox::MoxStatus QueryInterface(const mox::MoxGuid* iid, void** out) noexcept override;
    std::uint32_t AddRef() noexcept override { return ZuMoxUnknownImpl::AddRef(); }
    std::uint32_t Release() noexcept override { return ZuMoxUnknownImpl::Release(); }

    const mox::ModuleInfo* GetInfo(const mox::ModuleInfo** out) noexcept override;
    // Always writes out (the decoder or null) when out is given; returns the
    // decoder's song count, 0 when there is none.
    std::uint32_t Open(const mox::SoundInfo* requested, mox::IMoxFile* file, void* extra,
                       mox::IMoxDecoder** out) noexcept override;
    std::int32_t EnumSettings(mox::IMoxSettingSink* sink) noexcept override;
    std::int32_t ApplySetting(const char16_t* section, const char16_t* key, std::uintptr_t arg3,
                              std::uintptr_t arg4, const char16_t* value) noexcept override;

    void SetDiagnostics(mox::IVelmidiDiagnostics* sink) noexcept override;
    mox::MoxStatus DescribeSong(const void* bytes, std::uint32_t size, mox::SongDescription* out,
                                mox::CutRecord* cuts, std::int32_t capacity) noexcept override;
    mox::MoxStatus GetSongDetails(const void* bytes, std::uint32_t size, mox::SongDetails* out,
                                  const mox::SongDetailsRoom* room) noexcept override;

    mox::ModuleInfo info;               // filled at construction, never changed
    mox::IMoxConfig* config;            // one reference for the module's life
    renderer::Diagnostics diagnostics;  // the sink a host handed in, or the platform's debug output
};

}  // namespace velmidi::plugin
