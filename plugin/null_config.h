#pragma once
// The store used when the host offers none: every write is dropped and every
// read yields its default, so the plug-in runs on its defaults.

#include <cstdint>

#include "mox/mox.h"

namespace velmidi::plugin {

class ZuMoxNullConfig final : public mox::ZuMoxUnknownImpl<mox::IMoxConfig> {
public:
    void SetInt(const char16_t*, const char16_t*, std::int64_t) noexcept override {}
    std::int64_t GetInt(const char16_t*, const char16_t*, std::int64_t def) noexcept override { return def; }
    void SetFloat(const char16_t*, const char16_t*, double) noexcept override {}
    double GetFloat(const char16_t*, const char16_t*, double def) noexcept override { return def; }
    void SetStr(const char16_t*, const char16_t*, const char16_t*) noexcept override {}
    // Copies def cut to sizeBytes / 2 - 1 units; returns def's full size in
    // bytes with its terminator, whatever fitted.
    std::uint32_t GetStr(const char16_t* section, const char16_t* key, char16_t* buffer,
                         std::uint32_t sizeBytes, const char16_t* def) noexcept override;
    void SetBin(const char16_t*, const char16_t*, const void*, std::uint32_t) noexcept override {}
    // Zero-fills the whole buffer; returns 0.
    std::int32_t GetBin(const char16_t* section, const char16_t* key, void* buffer,
                        std::uint32_t sizeBytes) noexcept override;
};

}  // namespace velmidi::plugin
