#pragma once
// The settings store the host gives the plug-in as its IMoxConfig: the INI
// file of the user's config folder, plus two layers that are never saved:
// overrides for one run (render --set) above the file, and fallbacks (the
// renderer found beside the host) below it.

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hosting/ini_file.h"
#include "mox/mox.h"

namespace velmidi::host {

inline constexpr char kGeneralSection[] = "General";

// $XDG_CONFIG_HOME/velmidi/settings.ini, or ~/.config/velmidi/settings.ini.
std::filesystem::path DefaultSettingsPath();

enum class ValueSource { None, Override, Stored, Fallback };

// Owned by the command that makes it, with a lifetime longer than the module:
// the count starts at 1 and Release never deletes. Every operation locks, as
// a batch renders songs on several threads.
class SettingsStore final : public mox::IMoxConfig {
public:
    // Loads path at once. Throws HostError when the file is damaged or unreadable.
    explicit SettingsStore(std::filesystem::path path);
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    void Save();                                                         // atomically; throws HostError
    void Override(const std::string& key, const std::string& value);     // this run only
    void SetFallback(const std::string& key, const std::string& value);  // when nothing else is set
    // The value the plug-in sees for a key of section General, and where it comes from.
    std::pair<std::optional<std::string>, ValueSource> Lookup(const std::string& key) const;
    std::vector<std::pair<std::string, std::string>> StoredEntries() const;  // section General

    mox::MoxStatus QueryInterface(const mox::MoxGuid* iid, void** out) noexcept override;
    std::uint32_t AddRef() noexcept override { return ++refCount_; }
    std::uint32_t Release() noexcept override { return --refCount_; }
    void SetInt(const char16_t* section, const char16_t* key, std::int64_t value) noexcept override;
    std::int64_t GetInt(const char16_t* section, const char16_t* key, std::int64_t def) noexcept override;
    void SetFloat(const char16_t* section, const char16_t* key, double value) noexcept override;
    double GetFloat(const char16_t* section, const char16_t* key, double def) noexcept override;
    void SetStr(const char16_t* section, const char16_t* key, const char16_t* value) noexcept override;
    // The value or def, cut to sizeBytes / 2 - 1 units; returns (full length + 1) * 2.
    std::uint32_t GetStr(const char16_t* section, const char16_t* key, char16_t* buffer,
                         std::uint32_t sizeBytes, const char16_t* def) noexcept override;
    void SetBin(const char16_t* section, const char16_t* key, const void* data,
                std::uint32_t sizeBytes) noexcept override;  // stored as hex digits
    std::int32_t GetBin(const char16_t* section, const char16_t* key, void* buffer,
                        std::uint32_t sizeBytes) noexcept override;  // zero-fills the rest; bytes copied

private:
    std::optional<std::string> Find(const char16_t* section, const char16_t* key) const;
    const std::string* StoredValue(const std::string& section, const std::string& key) const;  // mutex_ held
    void Put(const char16_t* section, const char16_t* key, std::string value) noexcept;

    std::filesystem::path path_;
    mutable std::mutex mutex_;
    IniFile file_;
    std::map<std::string, std::string> overrides_;
    std::map<std::string, std::string> fallbacks_;
    std::atomic<std::uint32_t> refCount_{1};
};

}  // namespace velmidi::host
