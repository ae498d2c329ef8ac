#pragma once
// Host stand-ins that write down every call the plug-in makes into them: the
// host object and whatever its QueryInterface hands out, the settings store
// and the file object. A hand-written host often answers every identifier it
// is asked for; a bare one answers none. The plug-in must do with either.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "mox/mox.h"

namespace velmidi::testing {

// What the host's QueryInterface does with an identifier it is asked for.
enum class HostAnswers {
    Itself,     // any identifier: the object asked, with a reference
    NewObject,  // any identifier: a new recording object, with a reference
    Nothing,    // none: E_NOINTERFACE and a null pointer
};

// Every call into a stand-in as text, "who.Operation(arguments)", in order.
class CallLog {
public:
    void Add(const std::string& who, const std::string& op, const std::string& args);
    std::vector<std::string> Take();  // the calls so far; the log starts afresh

private:
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

// The name of an identifier the host side knows, else its registry text.
std::string IdentifierText(const mox::MoxGuid& iid);

// Table entries past an interface's own. A plug-in that takes an object for a
// larger interface than it is lands here and is written down, instead of
// running off the end of the table.
template <class Interface, int kEntries>
class StrayEntries : public Interface {
public:
    virtual std::uintptr_t Past0() noexcept { return Stray(0); }
    virtual std::uintptr_t Past1() noexcept { return Stray(1); }
    virtual std::uintptr_t Past2() noexcept { return Stray(2); }
    virtual std::uintptr_t Past3() noexcept { return Stray(3); }
    virtual std::uintptr_t Past4() noexcept { return Stray(4); }
    virtual std::uintptr_t Past5() noexcept { return Stray(5); }
    virtual std::uintptr_t Past6() noexcept { return Stray(6); }
    virtual std::uintptr_t Past7() noexcept { return Stray(7); }

protected:
    StrayEntries(CallLog* log, std::string who) : log_(log), who_(std::move(who)) {}
    void Record(const std::string& op, const std::string& args = "") { log_->Add(who_, op, args); }
    std::uintptr_t Stray(int past)
    {
        Record("entry " + std::to_string(kEntries + past));
        return 0;
    }

    CallLog* log_;
    std::string who_;
};

class HostStandIn;

// The host object, and what a lazy host's QueryInterface hands out: each one
// is a services object, so the plug-in can find its store through any.
class RecordingServices final : public StrayEntries<mox::IMoxHostServices, 4> {
public:
    // held: the references the new object starts with that belong to its caller.
    RecordingServices(HostStandIn* owner, std::string who, int held);

    mox::MoxStatus QueryInterface(const mox::MoxGuid* iid, void** out) noexcept override;
    std::uint32_t AddRef() noexcept override;
    std::uint32_t Release() noexcept override;
    // Hands out the stand-in's store for IMoxConfig asked by the plug-in's
    // identity with three zeros; otherwise leaves out as it is.
    mox::MoxStatus CreateObject(const mox::MoxGuid* iid, const mox::MoxGuid* owner, std::uintptr_t zero1,
                                std::uintptr_t zero2, std::uintptr_t zero3, void** out) noexcept override;

    int Held() const { return held_.load(); }  // references handed out and not yet released

private:
    friend class HostStandIn;
    HostStandIn* owner_;
    std::atomic<int> held_;
};

// The host's settings store: values the test puts in, read back as a store
// does; every call written down.
class RecordingStore final : public StrayEntries<mox::IMoxConfig, 11> {
public:
    RecordingStore(CallLog* log, HostAnswers answers) : StrayEntries(log, "store"), answers_(answers) {}

    mox::MoxStatus QueryInterface(const mox::MoxGuid* iid, void** out) noexcept override;
    std::uint32_t AddRef() noexcept override;
    std::uint32_t Release() noexcept override;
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

    // Test-side, not written down: section "General".
    void Put(const std::u16string& key, const std::u16string& value);
    void Put(const std::u16string& key, std::int64_t value);
    void HandOut() { ++held_; }  // a reference given by the host's CreateObject
    int Held() const { return held_.load(); }

private:
    HostAnswers answers_;
    std::atomic<int> held_{0};
    std::mutex mutex_;
    std::map<std::u16string, std::u16string> strings_;
    std::map<std::u16string, std::int64_t> integers_;
};

// The host's object for one opened file: its bytes and its name on disk.
class RecordingFile final : public StrayEntries<mox::IMoxFile, 11> {
public:
    RecordingFile(CallLog* log, HostAnswers answers, std::vector<std::uint8_t> bytes,
                  std::string realFileName)
        : StrayEntries(log, "file"),
          answers_(answers),
          bytes_(std::move(bytes)),
          name_(std::move(realFileName))
    {
    }

    mox::MoxStatus QueryInterface(const mox::MoxGuid* iid, void** out) noexcept override;
    std::uint32_t AddRef() noexcept override;
    std::uint32_t Release() noexcept override;
    std::int32_t Unused3() noexcept override { return Unused(3); }
    std::int32_t Unused4() noexcept override { return Unused(4); }
    std::int32_t Unused5() noexcept override { return Unused(5); }
    std::int32_t Unused6() noexcept override { return Unused(6); }
    std::int32_t Unused7() noexcept override { return Unused(7); }
    std::int32_t Unused8() noexcept override { return Unused(8); }
    std::int32_t GetRealFileName(const char** name) noexcept override;
    std::int32_t GetBuffer(const void** bytes, std::uint32_t* size) noexcept override;

    int Held() const { return held_.load(); }

private:
    std::int32_t Unused(int entry);

    HostAnswers answers_;
    std::atomic<int> held_{0};
    std::vector<std::uint8_t> bytes_;
    std::string name_;
};

// One host: its object, the store its services hand out (when it answers
// for services at all), the objects a lazy QueryInterface made, and the log.
class HostStandIn {
public:
    explicit HostStandIn(HostAnswers answers);
    HostStandIn(const HostStandIn&) = delete;
    HostStandIn& operator=(const HostStandIn&) = delete;

    mox::IUnknown* HostObject() { return objects_.front().get(); }
    RecordingStore& Store() { return store_; }
    std::unique_ptr<RecordingFile> File(std::vector<std::uint8_t> bytes, std::string realFileName);
    CallLog& Log() { return log_; }
    HostAnswers Answers() const { return answers_; }

    // References on the host object and on everything its QueryInterface
    // handed out that the plug-in has not given back.
    int HostReferencesHeld() const;

private:
    friend class RecordingServices;
    RecordingServices* NewObject();  // "object N", holding one reference for the caller

    HostAnswers answers_;
    CallLog log_;
    RecordingStore store_;
    std::vector<std::unique_ptr<RecordingServices>> objects_;
};

}  // namespace velmidi::testing
