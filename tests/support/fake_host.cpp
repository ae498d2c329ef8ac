// The fake host's objects: plain in-memory bookkeeping behind each interface.
#include "support/fake_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace velmidi::testing {

namespace {

// QueryInterface for a test-owned object answering IUnknown and one interface.
mox::MoxStatus AnswerFor(mox::IUnknown* self, const mox::MoxGuid& own, const mox::MoxGuid* iid, void** out)
{
    // Checked before the iid, since without an out there is nowhere to put either an object or a
    // null.
    if (out == nullptr) return mox::E_INVALIDARG;
    // A null iid is not an error here: it falls through to E_NOINTERFACE with *out nulled.
    // FakeFile and SinkRecorder pass kIidIUnknown as own, so both tests are then the same and
    // those objects answer IUnknown alone.
    if (iid != nullptr && (mox::SameGuid(*iid, own) || mox::SameGuid(*iid, mox::kIidIUnknown))) {
        *out = self;
        // This reference belongs to the caller, who has to Release it; a test sees a forgotten one
        // as a RefCount above 1.
        self->AddRef();
        return mox::S_OK;
    }
    *out = nullptr;
    return mox::E_NOINTERFACE;
}

// Constructing a u16string from a null pointer is undefined, so null is turned into empty text
// first. As a result a null section or key names the same entry as an empty one.
std::u16string TextOrEmpty(const char16_t* text)
{
    return text == nullptr ? std::u16string() : std::u16string(text);
}

}  // namespace

// ---- FakeStore ---------------------------------------------------------------

FakeStore::Key FakeStore::MakeKey(const char16_t* section, const char16_t* key)
{
    return {TextOrEmpty(section), TextOrEmpty(key)};
}

mox::MoxStatus FakeStore::QueryInterface(const mox::MoxGuid* iid, void** out) noexcept
{
    return AnswerFor(this, mox::kIidIMoxConfig, iid, out);
}
std::uint32_t FakeStore::AddRef() noexcept
{
    return static_cast<std::uint32_t>(++refCount_);
}
std::uint32_t FakeStore::Release() noexcept
{
    // Gives the count after the decrement. One Release too many shows as a negative RefCount,
    // while the unsigned value returned here wraps round.
    return static_cast<std::uint32_t>(--refCount_);
}

void FakeStore::SetInt(const char16_t* section, const char16_t* key, std::int64_t value) noexcept
{
    std::lock_guard lock(mutex_);
    ++writes_;
    integers_[MakeKey(section, key)] = value;
}

std::int64_t FakeStore::GetInt(const char16_t* section, const char16_t* key, std::int64_t def) noexcept
{
    std::lock_guard lock(mutex_);
    ++getInts_;
    const auto found = integers_.find(MakeKey(section, key));
    // The lookup never inserts, so asking for a missing key leaves the map as it was and a later
    // Integer() still reports it absent.
    return found == integers_.end() ? def : found->second;
}

void FakeStore::SetFloat(const char16_t* section, const char16_t* key, double value) noexcept
{
    std::lock_guard lock(mutex_);
    ++writes_;
    floats_[MakeKey(section, key)] = value;
}

double FakeStore::GetFloat(const char16_t* section, const char16_t* key, double def) noexcept
{
    std::lock_guard lock(mutex_);
    const auto found = floats_.find(MakeKey(section, key));
    return found == floats_.end() ? def : found->second;
}

void FakeStore::SetStr(const char16_t* section, const char16_t* key, const char16_t* value) noexcept
{
    std::lock_guard lock(mutex_);
    ++writes_;
    // The log keeps one record per call, in call order, even when the same key is written again;
    // strings_ holds just the last value.
    setStrLog_.push_back({TextOrEmpty(section), TextOrEmpty(key), TextOrEmpty(value)});
    strings_[MakeKey(section, key)] = TextOrEmpty(value);
}

std::uint32_t FakeStore::GetStr(const char16_t* section, const char16_t* key, char16_t* buffer,
                                std::uint32_t sizeBytes, const char16_t* def) noexcept
{
    std::lock_guard lock(mutex_);
    ++getStrs_;
    const auto found = strings_.find(MakeKey(section, key));
    // A stored empty string counts as found and wins over def. The text is a copy, so def is not
    // needed after this line.
    const std::u16string text = found == strings_.end() ? TextOrEmpty(def) : found->second;
    // An odd size rounds down: 7 bytes are 3 units, room for two characters and the terminator.
    // With 0 or 1 byte nothing is written, not even a terminator.
    const std::size_t units = sizeBytes / 2;
    if (buffer != nullptr && units > 0) {
        // One unit is held back for the terminator. For "hello" and sizeBytes 8, units is 4, so
        // "hel" and a terminator are written and the call returns 12.
        const std::size_t copied = std::min(text.size(), units - 1);
        std::copy_n(text.data(), copied, buffer);
        buffer[copied] = u'\0';
    }
    // The size is that of the whole text, not of what was copied, so a result above sizeBytes
    // tells the caller the text was cut. A null buffer can be passed to ask for the size alone.
    return static_cast<std::uint32_t>((text.size() + 1) * 2);
}

void FakeStore::SetBin(const char16_t* section, const char16_t* key, const void* data,
                       std::uint32_t sizeBytes) noexcept
{
    std::lock_guard lock(mutex_);
    ++writes_;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The bytes are copied, so the caller may reuse its buffer at once. Null data stores an empty
    // blob whatever sizeBytes says, and GetBin then returns 0 just as for a missing key.
    blobs_[MakeKey(section, key)] =
        bytes == nullptr ? std::vector<std::uint8_t>() : std::vector<std::uint8_t>(bytes, bytes + sizeBytes);
}

std::int32_t FakeStore::GetBin(const char16_t* section, const char16_t* key, void* buffer,
                               std::uint32_t sizeBytes) noexcept
{
    std::lock_guard lock(mutex_);
    if (buffer == nullptr) return 0;
    // Cleared before the lookup, so a missing key also leaves zeros and no stale bytes. With 3
    // bytes stored and a buffer of 8, 3 are copied, 5 stay zero and 3 is returned.
    std::memset(buffer, 0, sizeBytes);
    const auto found = blobs_.find(MakeKey(section, key));
    if (found == blobs_.end()) return 0;
    const std::size_t copied = std::min<std::size_t>(found->second.size(), sizeBytes);
    std::memcpy(buffer, found->second.data(), copied);
    return static_cast<std::int32_t>(copied);
}

void FakeStore::PutString(const std::u16string& section, const std::u16string& key,
                          const std::u16string& value)
{
    std::lock_guard lock(mutex_);
    strings_[{section, key}] = value;
}

void FakeStore::PutInteger(const std::u16string& section, const std::u16string& key, std::int64_t value)
{
    std::lock_guard lock(mutex_);
    integers_[{section, key}] = value;
}

// nullopt means the key was never stored, which keeps it apart from a stored empty string.
std::optional<std::u16string> FakeStore::String(const std::u16string& section,
                                                const std::u16string& key) const
{
    std::lock_guard lock(mutex_);
    const auto found = strings_.find({section, key});
    if (found == strings_.end()) return std::nullopt;
    return found->second;
}

std::optional<std::int64_t> FakeStore::Integer(const std::u16string& section, const std::u16string& key) const
{
    std::lock_guard lock(mutex_);
    const auto found = integers_.find({section, key});
    if (found == integers_.end()) return std::nullopt;
    return found->second;
}

std::vector<FakeStore::SetStrCall> FakeStore::SetStrLog() const
{
    std::lock_guard lock(mutex_);
    // The copy is made under the lock, so a test can walk it while other threads go on writing.
    return setStrLog_;
}

int FakeStore::WriteCount() const
{
    std::lock_guard lock(mutex_);
    return writes_;
}

int FakeStore::GetStrCount() const
{
    std::lock_guard lock(mutex_);
    return getStrs_;
}

int FakeStore::GetIntCount() const
{
    std::lock_guard lock(mutex_);
    return getInts_;
}

// ---- FakeHost ----------------------------------------------------------------

mox::MoxStatus FakeHost::QueryInterface(const mox::MoxGuid* iid, void** out) noexcept
{
    // Counted before the options are looked at, so refused queries count too; queries for IUnknown
    // do not.
    if (iid != nullptr && mox::SameGuid(*iid, mox::kIidIMoxHostServices)) {
        ++servicesQueries_;
        // Turning the services off refuses this one iid. IUnknown is still answered below, so the
        // host stays usable as a plain object.
        if (!options_.providesServices) {
            if (out == nullptr) return mox::E_INVALIDARG;
            *out = nullptr;
            return mox::E_NOINTERFACE;
        }
    }
    return AnswerFor(this, mox::kIidIMoxHostServices, iid, out);
}
std::uint32_t FakeHost::AddRef() noexcept
{
    return static_cast<std::uint32_t>(++refCount_);
}
std::uint32_t FakeHost::Release() noexcept
{
    return static_cast<std::uint32_t>(--refCount_);
}

mox::MoxStatus FakeHost::CreateObject(const mox::MoxGuid* iid, const mox::MoxGuid* owner,
                                      std::uintptr_t zero1, std::uintptr_t zero2, std::uintptr_t zero3,
                                      void** out) noexcept
{
    ++createObjectCalls_;
    // The null checks come first because SameGuid is given the dereferenced pointers.
    const bool forStore = iid != nullptr && owner != nullptr && mox::SameGuid(*iid, mox::kIidIMoxConfig) &&
                          mox::SameGuid(*owner, mox::kVelmidiModuleGuid) && zero1 == 0 && zero2 == 0 &&
                          zero3 == 0;
    // Recorded before out and the options are checked, so a test can tell a well-formed request
    // from a bad one even when the store is withheld. Each call overwrites the last answer.
    lastWasForStore_ = forStore;
    if (out == nullptr) return mox::E_INVALIDARG;
    if (!forStore || !options_.givesStore || store_ == nullptr) return mox::E_NOINTERFACE;
    store_->AddRef();
    *out = static_cast<mox::IMoxConfig*>(store_);
    return mox::S_OK;
}

// ---- FakeFile ----------------------------------------------------------------

mox::MoxStatus FakeFile::QueryInterface(const mox::MoxGuid* iid, void** out) noexcept
{
    return AnswerFor(this, mox::kIidIUnknown, iid, out);
}
std::uint32_t FakeFile::AddRef() noexcept
{
    return static_cast<std::uint32_t>(++refCount_);
}
std::uint32_t FakeFile::Release() noexcept
{
    return static_cast<std::uint32_t>(--refCount_);
}

std::int32_t FakeFile::GetRealFileName(const char** name) noexcept
{
    ++getRealFileNameCalls_;
    // On failure *name is left alone. On success it points into realFileName_, so it holds only as
    // long as this object does.
    if (failGetRealFileName_ || name == nullptr) return 0;
    *name = realFileName_.c_str();
    return 1;
}

std::int32_t FakeFile::GetBuffer(const void** bytes, std::uint32_t* size) noexcept
{
    ++getBufferCalls_;
    // Either output missing fails the call with neither written. On success the caller gets a view
    // of bytes_, not a copy, and must not use it after the file object is gone.
    if (failGetBuffer_ || bytes == nullptr || size == nullptr) return 0;
    *bytes = bytes_.data();
    *size = static_cast<std::uint32_t>(bytes_.size());
    return 1;
}

// ---- SinkRecorder ------------------------------------------------------------

mox::MoxStatus SinkRecorder::QueryInterface(const mox::MoxGuid* iid, void** out) noexcept
{
    return AnswerFor(this, mox::kIidIUnknown, iid, out);
}
std::uint32_t SinkRecorder::AddRef() noexcept
{
    return static_cast<std::uint32_t>(++refCount_);
}
std::uint32_t SinkRecorder::Release() noexcept
{
    return static_cast<std::uint32_t>(--refCount_);
}

std::int32_t SinkRecorder::AddSection(const mox::SettingSection* section) noexcept
{
    // Only the pointer is kept, so the section must still exist when the test reads it.
    sections.push_back(section);
    // Two separate vectors lose how the calls interleaved; order restores it. A section with two
    // entries followed by another section reads "SEES".
    order.push_back('S');
    return 1;
}

std::int32_t SinkRecorder::AddEntry(const mox::SettingEntry* entry) noexcept
{
    entries.push_back(entry);
    order.push_back('E');
    return 1;
}

std::string Printable(const std::u16string& text)
{
    std::string printable;
    for (const char16_t unit : text) {
        if (unit >= 0x20 && unit < 0x7F) {
            printable.push_back(static_cast<char>(unit));
        } else {
            // Room enough for any unit: a backslash, the u, four hex digits and the terminator
            // make 7.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(unit));
            printable += escaped;
        }
    }
    return printable;
}

}  // namespace velmidi::testing
