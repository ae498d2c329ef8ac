// The recording stand-ins: each call becomes one line of text before the
// stand-in does what a host would. Arguments are only followed when they can
// be pointers at all, so a call made with another interface's arguments is
// written down rather than crashing the test.
#include "plugin/recording_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "support/printable.h"

namespace velmidi::testing {

namespace {

// Nothing in the first 64 KiB of an address space is an object on either
// system; a misaligned value is no pointer to T either.
bool IsPointer(const void* value, std::size_t alignment)
{
    const auto address = reinterpret_cast<std::uintptr_t>(value);
    // The value is judged as a number and nothing is read through it. A byte size of 520 passed
    // where a pointer belongs is below 65536 and so is refused.
    return address >= 0x10000 && address % alignment == 0;
}

// The alignment comes from the pointed-to type: an odd address is refused for UTF-16 text but
// accepted for plain bytes.
template <class T>
bool IsPointerTo(const T* value)
{
    return IsPointer(value, alignof(T));
}

std::string Hex(std::uintptr_t value)
{
    // The longest result is "0x" with 16 digits and a terminator, 19 characters, which fits in 24.
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// The cast to an integer selects the overload above, so this one does not call itself.
template <class T>
std::string Hex(const T* value)
{
    return Hex(reinterpret_cast<std::uintptr_t>(value));
}

// A UTF-16 argument: its text cut at a path's length, or what it was instead.
std::string Text(const char16_t* text)
{
    if (text == nullptr) return "null";
    if (!IsPointerTo(text)) return "no text at " + Hex(text);
    std::u16string units;
    // At most 260 units are read, even if no terminator turns up.
    for (std::size_t i = 0; i < 260 && text[i] != 0; ++i) units.push_back(text[i]);
    return Printable(units);
}

// Only real text gets quotes, so the string "null" and a null pointer look different in the log.
std::string Quoted(const char16_t* text)
{
    std::string quoted = Text(text);
    if (text != nullptr && IsPointerTo(text)) quoted.insert(0, 1, '"').push_back('"');
    return quoted;
}

std::string SectionKey(const char16_t* section, const char16_t* key)
{
    return Text(section) + ", " + Text(key);
}

std::string IdentifierArg(const mox::MoxGuid* iid)
{
    if (iid == nullptr) return "null";
    return IsPointerTo(iid) ? IdentifierText(*iid) : "no identifier at " + Hex(iid);
}

// The match is exact, case included, and the section must be a terminated string once it passes
// for a pointer.
bool IsGeneral(const char16_t* section)
{
    return section != nullptr && IsPointerTo(section) && std::u16string(section) == u"General";
}

// What a store or file object's QueryInterface does: a lazy host's objects
// answer everything with themselves, a bare host's nothing.
mox::MoxStatus AnswerWithSelf(HostAnswers answers, mox::IUnknown* self, std::atomic<int>* held, void** out)
{
    // The out pointer is checked before either kind of answer, as both write through it.
    if (!IsPointerTo(out)) return mox::E_INVALIDARG;
    if (answers == HostAnswers::Nothing) {
        *out = nullptr;
        return mox::E_NOINTERFACE;
    }
    // The reference counts as the plug-in's from the moment the pointer is handed out, and the
    // plug-in owes a Release for it.
    ++*held;
    *out = self;
    return mox::S_OK;
}

}  // namespace

// The lock keeps entries whole and in one order when calls come in from several threads.
void CallLog::Add(const std::string& who, const std::string& op, const std::string& args)
{
    std::lock_guard lock(mutex_);
    calls_.push_back(who + "." + op + "(" + args + ")");
}

std::vector<std::string> CallLog::Take()
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> calls;
    // Swapping under the lock means that a call made meanwhile lands either in this batch or in
    // the next, never in both and never in neither.
    calls.swap(calls_);
    return calls;
}

// Known identifiers are looked up first, and the rest are formatted, so an unexpected query can
// still be recognised in the log.
std::string IdentifierText(const mox::MoxGuid& iid)
{
    struct Known {
        const mox::MoxGuid* iid;
        const char* name;
    };
    static const Known kKnown[] = {
        {&mox::kIidIUnknown, "IUnknown"},
        {&mox::kIidIMoxDecoderModule, "IMoxDecoderModule"},
        {&mox::kIidIMoxDecoder, "IMoxDecoder"},
        {&mox::kIidIMoxConfig, "IMoxConfig"},
        {&mox::kIidIMoxHostServices, "IMoxHostServices"},
        {&mox::kVelmidiModuleGuid, "velmidi.mox"},
    };
    for (const Known& known : kKnown) {
        if (mox::SameGuid(iid, *known.iid)) return known.name;
    }
    // The braced form takes 38 characters: 32 digits, 4 hyphens and 2 braces. With the terminator
    // that is 39, so 40 is enough.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(iid.data1), iid.data2, iid.data3, iid.data4[0], iid.data4[1],
                  iid.data4[2], iid.data4[3], iid.data4[4], iid.data4[5], iid.data4[6], iid.data4[7]);
    return text;
}

// ---- RecordingServices ------------------------------------------------------

RecordingServices::RecordingServices(HostStandIn* owner, std::string who, int held)
    : StrayEntries(&owner->log_, std::move(who)), owner_(owner), held_(held)
{
}

// The call is logged before the out pointer is checked, so even a refused query leaves a line. The
// identifier affects only that line; the answer depends on the host's mode alone.
mox::MoxStatus RecordingServices::QueryInterface(const mox::MoxGuid* iid, void** out) noexcept
{
    Record("QueryInterface", IdentifierArg(iid));
    if (!IsPointerTo(out)) return mox::E_INVALIDARG;
    switch (owner_->answers_) {
        case HostAnswers::Itself:
            // The reference is added here directly, not through AddRef, which would log a call the
            // plug-in never made.
            ++held_;
            *out = static_cast<mox::IMoxHostServices*>(this);
            return mox::S_OK;
        // The new object starts with the caller's reference already counted, so this object's own
        // count stays as it is.
        case HostAnswers::NewObject:
            *out = static_cast<mox::IMoxHostServices*>(owner_->NewObject());
            return mox::S_OK;
        case HostAnswers::Nothing:
            break;
    }
    *out = nullptr;
    return mox::E_NOINTERFACE;
}

// held_ counts only the plug-in's references, and the 1 added stands for the host's own. The first
// AddRef on the host object therefore makes held_ 1 and returns 2.
std::uint32_t RecordingServices::AddRef() noexcept
{
    Record("AddRef");
    return static_cast<std::uint32_t>(++held_ + 1);
}

// Reaching zero destroys nothing, because the HostStandIn owns the object. One Release too many
// takes held_ from 0 to -1 and returns 0, and the log can still take the call.
std::uint32_t RecordingServices::Release() noexcept
{
    Record("Release");
    return static_cast<std::uint32_t>(--held_ + 1);
}

mox::MoxStatus RecordingServices::CreateObject(const mox::MoxGuid* iid, const mox::MoxGuid* owner,
                                               std::uintptr_t zero1, std::uintptr_t zero2,
                                               std::uintptr_t zero3, void** out) noexcept
{
    // The check comes before the identifiers are followed for the normal log line. On failure all
    // six arguments are written as raw numbers, which shows what was really passed.
    if (!IsPointerTo(iid) || !IsPointerTo(owner) || !IsPointerTo(out)) {
        Record("CreateObject", "arguments that are no pointers: " + Hex(iid) + ", " + Hex(owner) + ", " +
                                   Hex(zero1) + ", " + Hex(zero2) + ", " + Hex(zero3) + ", " + Hex(out));
        return mox::E_INVALIDARG;
    }
    Record("CreateObject", IdentifierText(*iid) + ", " + IdentifierText(*owner) + ", " + Hex(zero1) + ", " +
                               Hex(zero2) + ", " + Hex(zero3));
    // The wanted interface, the asker's identity and the three zeros must all match. A single
    // non-zero argument is enough for a refusal.
    const bool forStore = mox::SameGuid(*iid, mox::kIidIMoxConfig) &&
                          mox::SameGuid(*owner, mox::kVelmidiModuleGuid) && zero1 == 0 && zero2 == 0 &&
                          zero3 == 0;
    if (!forStore) return mox::E_NOINTERFACE;
    // HandOut counts the reference without logging, since the host gives it and the plug-in makes
    // no call on the store. The plug-in's later Release brings the count back down.
    owner_->store_.HandOut();
    *out = static_cast<mox::IMoxConfig*>(&owner_->store_);
    return mox::S_OK;
}

// ---- RecordingStore ---------------------------------------------------------

mox::MoxStatus RecordingStore::QueryInterface(const mox::MoxGuid* iid, void** out) noexcept
{
    Record("QueryInterface", IdentifierArg(iid));
    return AnswerWithSelf(answers_, this, &held_, out);
}

// The count works as in RecordingServices: the result is the plug-in's references plus one for the
// host.
std::uint32_t RecordingStore::AddRef() noexcept
{
    Record("AddRef");
    return static_cast<std::uint32_t>(++held_ + 1);
}

std::uint32_t RecordingStore::Release() noexcept
{
    Record("Release");
    return static_cast<std::uint32_t>(--held_ + 1);
}

// Writes are only logged and the stored values stay as Put left them, so a later GetInt does not
// see this value.
void RecordingStore::SetInt(const char16_t* section, const char16_t* key, std::int64_t value) noexcept
{
    Record("SetInt", SectionKey(section, key) + ", " + std::to_string(value));
}

std::int64_t RecordingStore::GetInt(const char16_t* section, const char16_t* key, std::int64_t def) noexcept
{
    Record("GetInt", SectionKey(section, key) + ", default " + std::to_string(def));
    // A section other than "General" or an unusable key yields the default, as a key that was
    // never put does.
    if (!IsGeneral(section) || !IsPointerTo(key)) return def;
    std::lock_guard lock(mutex_);
    const auto found = integers_.find(key);
    return found == integers_.end() ? def : found->second;
}

void RecordingStore::SetFloat(const char16_t* section, const char16_t* key, double value) noexcept
{
    Record("SetFloat", SectionKey(section, key) + ", " + std::to_string(value));
}

// There is no store of floats, so the default always comes back.
double RecordingStore::GetFloat(const char16_t* section, const char16_t* key, double def) noexcept
{
    Record("GetFloat", SectionKey(section, key) + ", default " + std::to_string(def));
    return def;
}

void RecordingStore::SetStr(const char16_t* section, const char16_t* key, const char16_t* value) noexcept
{
    Record("SetStr", SectionKey(section, key) + ", " + Quoted(value));
}

// The text is the default unless Put gave the key a value, and a value put as an empty string
// still replaces the default. The result is the full size in bytes, terminator included, even when
// the copy was cut.
std::uint32_t RecordingStore::GetStr(const char16_t* section, const char16_t* key, char16_t* buffer,
                                     std::uint32_t sizeBytes, const char16_t* def) noexcept
{
    Record("GetStr",
           SectionKey(section, key) + ", " + std::to_string(sizeBytes) + " bytes, default " + Quoted(def));
    // Under 2 bytes there is no room for a terminator, and with 0 or 1 the subtraction below would
    // wrap round to a huge length.
    if (!IsPointerTo(buffer) || sizeBytes < 2) return 0;
    std::u16string text = def != nullptr && IsPointerTo(def) ? std::u16string(def) : std::u16string();
    if (IsGeneral(section) && IsPointerTo(key)) {
        std::lock_guard lock(mutex_);
        const auto found = strings_.find(key);
        if (found != strings_.end()) text = found->second;
    }
    // One unit is kept back for the terminator. A text of 5 units with 10 bytes of room copies 4,
    // ends at index 4 and returns 12.
    const std::size_t copied = std::min<std::size_t>(text.size(), sizeBytes / 2 - 1);
    std::copy_n(text.data(), copied, buffer);
    buffer[copied] = 0;
    return static_cast<std::uint32_t>((text.size() + 1) * 2);
}

// The data pointer is left unread; only the size reaches the log.
void RecordingStore::SetBin(const char16_t* section, const char16_t* key, const void*,
                            std::uint32_t sizeBytes) noexcept
{
    Record("SetBin", SectionKey(section, key) + ", " + std::to_string(sizeBytes) + " bytes");
}

std::int32_t RecordingStore::GetBin(const char16_t* section, const char16_t* key, void* buffer,
                                    std::uint32_t sizeBytes) noexcept
{
    Record("GetBin", SectionKey(section, key) + ", " + std::to_string(sizeBytes) + " bytes");
    // Alignment 1 is used because a byte buffer may start at any address.
    if (IsPointer(buffer, 1)) std::memset(buffer, 0, sizeBytes);
    return 0;
}

// The lock is shared with the getters, so a test may change a value while the plug-in reads on
// another thread. Putting the same key again replaces its value.
void RecordingStore::Put(const std::u16string& key, const std::u16string& value)
{
    std::lock_guard lock(mutex_);
    strings_[key] = value;
}

// Integers live in a map of their own: a key put here is found by GetInt but not by GetStr.
void RecordingStore::Put(const std::u16string& key, std::int64_t value)
{
    std::lock_guard lock(mutex_);
    integers_[key] = value;
}

// ---- RecordingFile ----------------------------------------------------------

mox::MoxStatus RecordingFile::QueryInterface(const mox::MoxGuid* iid, void** out) noexcept
{
    Record("QueryInterface", IdentifierArg(iid));
    return AnswerWithSelf(answers_, this, &held_, out);
}

std::uint32_t RecordingFile::AddRef() noexcept
{
    Record("AddRef");
    return static_cast<std::uint32_t>(++held_ + 1);
}

std::uint32_t RecordingFile::Release() noexcept
{
    Record("Release");
    return static_cast<std::uint32_t>(--held_ + 1);
}

// Calls to entries with no role here are logged under their table position, for example
// "file.entry 5()", and answered with 0.
std::int32_t RecordingFile::Unused(int entry)
{
    Record("entry " + std::to_string(entry));
    return 0;
}

// The name is lent, not copied: the pointer is good only while this file object lives. A bad out
// pointer gives 0 and writes nothing.
std::int32_t RecordingFile::GetRealFileName(const char** name) noexcept
{
    Record("GetRealFileName");
    if (!IsPointerTo(name)) return 0;
    *name = name_.c_str();
    return 1;
}

std::int32_t RecordingFile::GetBuffer(const void** bytes, std::uint32_t* size) noexcept
{
    Record("GetBuffer");
    // Both pointers are checked before either is written, so a failed call leaves neither half
    // filled in. The bytes handed out still belong to this object.
    if (!IsPointerTo(bytes) || !IsPointerTo(size)) return 0;
    *bytes = bytes_.data();
    *size = static_cast<std::uint32_t>(bytes_.size());
    return 1;
}

// ---- HostStandIn ------------------------------------------------------------

HostStandIn::HostStandIn(HostAnswers answers) : answers_(answers), store_(&log_, answers)
{
    // The host object must be the first entry, since HostObject returns the front of the list. It
    // starts with 0 references because the plug-in has been given none yet.
    objects_.push_back(std::make_unique<RecordingServices>(this, "host object", 0));
}

std::unique_ptr<RecordingFile> HostStandIn::File(std::vector<std::uint8_t> bytes, std::string realFileName)
{
    return std::make_unique<RecordingFile>(&log_, answers_, std::move(bytes), std::move(realFileName));
}

// The store and the files are not part of this sum; each has its own Held.
int HostStandIn::HostReferencesHeld() const
{
    int held = 0;
    for (const auto& object : objects_) held += object->Held();
    return held;
}

RecordingServices* HostStandIn::NewObject()
{
    objects_.push_back(
        std::make_unique<RecordingServices>(this, "object " + std::to_string(objects_.size()), 1));
    return objects_.back().get();
}

}  // namespace velmidi::testing
