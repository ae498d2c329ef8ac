#pragma once
// Host objects for what the shared host library's own (hosting/host_objects.h,
// hosting/settings_store.h) are not for: a host that refuses the plug-in what
// it asks, a file the host cannot read, and records of the calls the plug-in
// makes, for the tests whose subject those calls are. Test-owned, like the
// host's: counts start at 1 and Release never deletes.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "hosting/settings_store.h"
#include "mox/mox.h"

namespace velmidi::testing {

// The host's own settings store, held in memory, with a record of the calls
// made on it: how many of each kind, and every SetStr in order.
class RecordingStore final : public mox::IMoxConfig {
public:
    struct SetStrCall {
        std::u16string section, key, value;
    };

    RecordingStore() = default;
    RecordingStore(const RecordingStore&) = delete;
    RecordingStore& operator=(const RecordingStore&) = delete;

    mox::MoxStatus QueryInterface(const mox::MoxGuid* iid, void** out) noexcept override;
    std::uint32_t AddRef() noexcept override { return ++refCount_; }
    std::uint32_t Release() noexcept override { return --refCount_; }
    void SetInt(const char16_t* section, const char16_t* key, std::int64_t value) noexcept override;
    std::int64_t GetInt(const char16_t* section, const char16_t* key, std::int64_t def) noexcept override;
    void SetFloat(const char16_t* section, const char16_t* key, double value) noexcept override;
    double GetFloat(const char16_t* section, const char16_t* key, double def) noexcept override;
    void SetStr(const char16_t* section, const char16_t* key, const char16_t* value) noexcept override;
    std::uint32_t GetStr(const char16_t* section, const char16_t* key, char16_t* buffer,
                         std::uint32_t sizeBytes, const char16_t* def) noexcept override;
    void SetBin(const char16_t* section, const char16_t* key, const void* data,
                std::uint32_t sizeBytes) noexcept override;
    std::int32_t GetBin(const char16_t* section, const char16_t* key, void* buffer,
                        std::uint32_t sizeBytes) noexcept override;

    // The store behind the record, for values the test puts in unrecorded.
    host::SettingsStore& Store() { return store_; }
    std::vector<SetStrCall> SetStrLog() const;
    int WriteCount() const { return writes_; }  // SetInt, SetFloat, SetStr and SetBin calls
    int GetStrCount() const { return getStrs_; }
    int GetIntCount() const { return getInts_; }

private:
    host::SettingsStore store_{std::filesystem::path()};  // no file: never saved
    std::atomic<std::uint32_t> refCount_{1};
    std::atomic<int> writes_{0};
    std::atomic<int> getStrs_{0};
    std::atomic<int> getInts_{0};
    mutable std::mutex mutex_;
    std::vector<SetStrCall> setStrLog_;
};

struct FakeHostOptions {
    bool providesServices = true;  // answers IMoxHostServices
    bool givesStore = true;        // CreateObject hands out the store (if there is one)
};

// A host object that is its own IMoxHostServices, may refuse either, and
// counts what it is asked.
class FakeHost final : public mox::IMoxHostServices {
public:
    explicit FakeHost(mox::IMoxConfig* store, FakeHostOptions options = {}) : store_(store), options_(options)
    {
    }
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    mox::MoxStatus QueryInterface(const mox::MoxGuid* iid, void** out) noexcept override;
    std::uint32_t AddRef() noexcept override { return ++refCount_; }
    std::uint32_t Release() noexcept override { return --refCount_; }
    // Gives the store, with one reference for the caller, for IMoxConfig asked
    // by the plug-in's own identity; otherwise leaves out as it is.
    mox::MoxStatus CreateObject(const mox::MoxGuid* iid, const mox::MoxGuid* owner, std::uintptr_t zero1,
                                std::uintptr_t zero2, std::uintptr_t zero3, void** out) noexcept override;

    int ServicesQueries() const { return servicesQueries_; }  // QueryInterface for IMoxHostServices
    int CreateObjectCalls() const { return createObjectCalls_; }
    bool LastCreateObjectWasForStore() const { return lastWasForStore_; }  // right iid, owner, zeros

private:
    mox::IMoxConfig* store_;
    FakeHostOptions options_;
    std::atomic<std::uint32_t> refCount_{1};
    std::atomic<int> servicesQueries_{0};
    std::atomic<int> createObjectCalls_{0};
    std::atomic<bool> lastWasForStore_{false};
};

// A host file object over bytes in memory and a file name, which can fail to
// give either, and counts what it is asked.
class FakeFile final : public mox::IMoxFile {
public:
    FakeFile(std::vector<std::uint8_t> bytes, std::string realFileName)
        : bytes_(std::move(bytes)), realFileName_(std::move(realFileName))
    {
    }
    FakeFile(const FakeFile&) = delete;
    FakeFile& operator=(const FakeFile&) = delete;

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

    void FailGetBuffer(bool fail) { failGetBuffer_ = fail; }
    void FailGetRealFileName(bool fail) { failGetRealFileName_ = fail; }
    int GetRealFileNameCalls() const { return getRealFileNameCalls_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::string realFileName_;
    bool failGetBuffer_ = false;
    bool failGetRealFileName_ = false;
    std::atomic<std::uint32_t> refCount_{1};
    std::atomic<int> getRealFileNameCalls_{0};
};

// Receives the settings table and keeps the pointers in call order. order
// holds one letter per call: 'S' for AddSection, 'E' for AddEntry.
class SinkRecorder final : public mox::IMoxSettingSink {
public:
    mox::MoxStatus QueryInterface(const mox::MoxGuid* iid, void** out) noexcept override;
    std::uint32_t AddRef() noexcept override { return ++refCount_; }
    std::uint32_t Release() noexcept override { return --refCount_; }
    std::int32_t AddSection(const mox::SettingSection* section) noexcept override;
    std::int32_t AddEntry(const mox::SettingEntry* entry) noexcept override;

    std::vector<const mox::SettingSection*> sections;
    std::vector<const mox::SettingEntry*> entries;
    std::string order;

private:
    std::atomic<std::uint32_t> refCount_{1};
};

}  // namespace velmidi::testing
