#pragma once
// Test-side stand-ins for a media-player host: an in-memory settings store,
// the host object that hands it out, a file object, a settings sink, and the
// loading of velmidi.mox the way a player does it.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "mox/mox.h"

namespace velmidi::testing {

// A settings store held in memory. The test owns it; the count starts at 1
// (the test's reference) and Release never deletes, so the count stays
// observable after the plug-in lets go. Integers and strings are kept apart:
// GetInt sees only SetInt/PutInteger values, GetStr only string values.
class FakeStore final : public mox::IMoxConfig {
public:
    struct SetStrCall {
        std::u16string section, key, value;
    };

    FakeStore() = default;
    FakeStore(const FakeStore&) = delete;
    FakeStore& operator=(const FakeStore&) = delete;

    mox::MoxStatus QueryInterface(const mox::MoxGuid* iid, void** out) noexcept override;
    std::uint32_t AddRef() noexcept override;
    std::uint32_t Release() noexcept override;

    void SetInt(const char16_t* section, const char16_t* key, std::int64_t value) noexcept override;
    std::int64_t GetInt(const char16_t* section, const char16_t* key, std::int64_t def) noexcept override;
    void SetFloat(const char16_t* section, const char16_t* key, double value) noexcept override;
    double GetFloat(const char16_t* section, const char16_t* key, double def) noexcept override;
    void SetStr(const char16_t* section, const char16_t* key, const char16_t* value) noexcept override;
    // The stored string or def, cut to sizeBytes / 2 - 1 units and terminated;
    // returns (full length + 1) * 2.
    std::uint32_t GetStr(const char16_t* section, const char16_t* key, char16_t* buffer,
                         std::uint32_t sizeBytes, const char16_t* def) noexcept override;
    void SetBin(const char16_t* section, const char16_t* key, const void* data,
                std::uint32_t sizeBytes) noexcept override;
    // Copies at most sizeBytes stored bytes and zero-fills the rest; returns the bytes copied.
    std::int32_t GetBin(const char16_t* section, const char16_t* key, void* buffer,
                        std::uint32_t sizeBytes) noexcept override;

    // Test-side access, bypassing the logs.
    void PutString(const std::u16string& section, const std::u16string& key, const std::u16string& value);
    void PutInteger(const std::u16string& section, const std::u16string& key, std::int64_t value);
    std::optional<std::u16string> String(const std::u16string& section, const std::u16string& key) const;
    std::optional<std::int64_t> Integer(const std::u16string& section, const std::u16string& key) const;
    std::vector<SetStrCall> SetStrLog() const;
    int WriteCount() const;  // SetInt, SetFloat, SetStr and SetBin calls
    int GetStrCount() const;
    int GetIntCount() const;
    std::int32_t RefCount() const { return refCount_.load(); }

private:
    using Key = std::pair<std::u16string, std::u16string>;
    static Key MakeKey(const char16_t* section, const char16_t* key);

    mutable std::mutex mutex_;
    std::atomic<std::int32_t> refCount_{1};
    std::map<Key, std::u16string> strings_;
    std::map<Key, std::int64_t> integers_;
    std::map<Key, double> floats_;
    std::map<Key, std::vector<std::uint8_t>> blobs_;
    std::vector<SetStrCall> setStrLog_;
    int writes_ = 0;
    int getStrs_ = 0;
    int getInts_ = 0;
};

struct FakeHostOptions {
    bool providesServices = true;  // answers IMoxHostServices
    bool givesStore = true;        // CreateObject hands out the store (if there is one)
};

// The host object given to mox_CreateInstance; it is its own IMoxHostServices.
// Test-owned like FakeStore: the count starts at 1 and Release never deletes.
class FakeHost final : public mox::IMoxHostServices {
public:
    explicit FakeHost(FakeStore* store, FakeHostOptions options = {}) : store_(store), options_(options) {}
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    mox::MoxStatus QueryInterface(const mox::MoxGuid* iid, void** out) noexcept override;
    std::uint32_t AddRef() noexcept override;
    std::uint32_t Release() noexcept override;
    // Gives the store, with one reference for the caller, for IMoxConfig asked
    // by the plug-in's own identity; otherwise leaves out as it is.
    mox::MoxStatus CreateObject(const mox::MoxGuid* iid, const mox::MoxGuid* owner, std::uintptr_t zero1,
                                std::uintptr_t zero2, std::uintptr_t zero3, void** out) noexcept override;

    mox::IUnknown* AsUnknown() { return this; }
    std::int32_t RefCount() const { return refCount_.load(); }
    int ServicesQueries() const { return servicesQueries_.load(); }  // QueryInterface for IMoxHostServices
    int CreateObjectCalls() const { return createObjectCalls_.load(); }
    bool LastCreateObjectWasForStore() const { return lastWasForStore_.load(); }  // right iid, owner, zeros

private:
    FakeStore* store_;
    FakeHostOptions options_;
    std::atomic<std::int32_t> refCount_{1};
    std::atomic<int> servicesQueries_{0};
    std::atomic<int> createObjectCalls_{0};
    std::atomic<bool> lastWasForStore_{false};
};

// A host file object over bytes in memory and a real file name. Test-owned,
// count starts at 1, Release never deletes.
class FakeFile final : public mox::IMoxFile {
public:
    FakeFile(std::vector<std::uint8_t> bytes, std::string realFileName)
        : bytes_(std::move(bytes)), realFileName_(std::move(realFileName))
    {
    }
    FakeFile(const FakeFile&) = delete;
    FakeFile& operator=(const FakeFile&) = delete;

    mox::MoxStatus QueryInterface(const mox::MoxGuid* iid, void** out) noexcept override;
    std::uint32_t AddRef() noexcept override;
    std::uint32_t Release() noexcept override;
    std::int32_t Unused3() noexcept override { return 0; }
    std::int32_t Unused4() noexcept override { return 0; }
    std::int32_t Unused5() noexcept override { return 0; }
    std::int32_t Unused6() noexcept override { return 0; }
    std::int32_t Unused7() noexcept override { return 0; }
    std::int32_t Unused8() noexcept override { return 0; }
    std::int32_t GetRealFileName(const char** name) noexcept override;
    std::int32_t GetBuffer(const void** bytes, std::uint32_t* size) noexcept override;

    void FailGetBuffer(bool fail) { failGetBuffer_ = fail; }
    void FailGetRealFileName(bool fail) { failGetRealFileName_ = fail; }
    std::int32_t RefCount() const { return refCount_.load(); }
    int GetBufferCalls() const { return getBufferCalls_.load(); }
    int GetRealFileNameCalls() const { return getRealFileNameCalls_.load(); }

private:
    std::vector<std::uint8_t> bytes_;
    std::string realFileName_;
    bool failGetBuffer_ = false;
    bool failGetRealFileName_ = false;
    std::atomic<std::int32_t> refCount_{1};
    std::atomic<int> getBufferCalls_{0};
    std::atomic<int> getRealFileNameCalls_{0};
};

// Receives the settings table and keeps the pointers in call order. order
// holds one letter per call: 'S' for AddSection, 'E' for AddEntry.
class SinkRecorder final : public mox::IMoxSettingSink {
public:
    mox::MoxStatus QueryInterface(const mox::MoxGuid* iid, void** out) noexcept override;
    std::uint32_t AddRef() noexcept override;
    std::uint32_t Release() noexcept override;
    std::int32_t AddSection(const mox::SettingSection* section) noexcept override;
    std::int32_t AddEntry(const mox::SettingEntry* entry) noexcept override;

    std::vector<const mox::SettingSection*> sections;
    std::vector<const mox::SettingEntry*> entries;
    std::string order;
    std::int32_t RefCount() const { return refCount_.load(); }

private:
    std::atomic<std::int32_t> refCount_{1};
};

// velmidi.mox loaded as a player loads it. The library is freed in the
// destructor: release every object it made before that.
class LoadedPlugin {
public:
    explicit LoadedPlugin(const char* utf8Path);
    ~LoadedPlugin();
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    bool Ok() const { return createInstance_ != nullptr; }
    const std::string& Error() const { return error_; }  // why loading failed
    mox::CreateInstanceFn CreateInstance() const { return createInstance_; }
    // mox_CreateInstance for IMoxDecoderModule; null when not loaded or refused.
    mox::IMoxDecoderModule* CreateModule(mox::IUnknown* host, mox::MoxStatus* status = nullptr) const;

private:
    platform::Library* library_ = nullptr;
    mox::CreateInstanceFn createInstance_ = nullptr;
    std::string error_;
};

// UTF-16 for test messages: ASCII as is, everything else as \uXXXX.
std::string Printable(const std::u16string& text);

}  // namespace velmidi::testing
