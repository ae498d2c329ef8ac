#pragma once
// The objects a media player hands the plug-in: the host object with its
// IMoxHostServices, a file object over a song held in memory, and the sink
// that receives the settings table. All are owned by the host code that makes
// them and outlive every use by the plug-in: counts start at 1 and Release
// never deletes.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "mox/mox.h"

namespace velmidi::host {

// Answers IMoxHostServices, and gives store (with a reference for the caller)
// when asked for IMoxConfig by the plug-in's own identity.
class HostServices final : public mox::IMoxHostServices {
public:
    explicit HostServices(mox::IMoxConfig* store) : store_(store) {}
    mox::MoxStatus QueryInterface(const mox::MoxGuid* iid, void** out) noexcept override;
    std::uint32_t AddRef() noexcept override { return ++refCount_; }
    std::uint32_t Release() noexcept override { return --refCount_; }
    mox::MoxStatus CreateObject(const mox::MoxGuid* iid, const mox::MoxGuid* owner, std::uintptr_t zero1,
                                std::uintptr_t zero2, std::uintptr_t zero3, void** out) noexcept override;

private:
    mox::IMoxConfig* store_;
    std::atomic<std::uint32_t> refCount_{1};
};

// A song file loaded whole, with the absolute path a renderer can open.
class SongFile final : public mox::IMoxFile {
public:
    SongFile(std::vector<std::uint8_t> bytes, std::string realFileName)
        : bytes_(std::move(bytes)), realFileName_(std::move(realFileName))
    {
    }
    mox::MoxStatus QueryInterface(const mox::MoxGuid* iid, void** out) noexcept override;
    std::uint32_t AddRef() noexcept override { return ++refCount_; }
    std::uint32_t Release() noexcept override { return --refCount_; }
    std::int32_t Unused3() noexcept override { return 0; }
    std::int32_t Unused4() noexcept override { return 0; }
    std::int32_t Unused5() noexcept override { return 0; }
    std::int32_t Unused6() noexcept override { return 0; }
    std::int32_t Unused7() noexcept override { return 0; }
    std::int32_t Unused8() noexcept override { return 0; }
    std::int32_t GetRealFileName(const char** name) noexcept override;
    std::int32_t GetBuffer(const void** bytes, std::uint32_t* size) noexcept override;

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::string realFileName_;  // UTF-8, the system code page here
    std::atomic<std::uint32_t> refCount_{1};
};

// Keeps the records EnumSettings hands over; they live as long as the library.
class SettingSink final : public mox::IMoxSettingSink {
public:
    mox::MoxStatus QueryInterface(const mox::MoxGuid* iid, void** out) noexcept override;
    std::uint32_t AddRef() noexcept override { return ++refCount_; }
    std::uint32_t Release() noexcept override { return --refCount_; }
    std::int32_t AddSection(const mox::SettingSection* section) noexcept override;
    std::int32_t AddEntry(const mox::SettingEntry* entry) noexcept override;

    std::vector<const mox::SettingSection*> sections;
    std::vector<const mox::SettingEntry*> entries;

private:
    std::atomic<std::uint32_t> refCount_{1};
};

}  // namespace velmidi::host
