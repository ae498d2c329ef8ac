// The fake host's objects: the recording store forwards to the host's own,
// the others answer from plain in-memory bookkeeping.
#include "support/fake_host.h"

namespace velmidi::testing {

namespace {

// QueryInterface for a test-owned object answering IUnknown and one interface.
mox::MoxStatus AnswerFor(mox::IUnknown* self, const mox::MoxGuid& own, const mox::MoxGuid* iid, void** out)
{
    // Checked first because both outcomes below write through out, a refusal to set it to null.
    if (out == nullptr) return mox::E_INVALIDARG;
    // A null iid matches nothing and ends in E_NOINTERFACE. IUnknown is accepted beside own, so
    // each object here can be asked for its base identity.
    if (iid != nullptr && (mox::SameGuid(*iid, own) || mox::SameGuid(*iid, mox::kIidIUnknown))) {
        *out = self;
        // The reference belongs to the caller: an object fresh at count 1 goes to 2 and needs one
        // Release to come back.
        self->AddRef();
        return mox::S_OK;
    }
    *out = nullptr;
    return mox::E_NOINTERFACE;
}

// Building a u16string from a null pointer is undefined, so null becomes empty; the log then shows
// null and empty arguments alike.
std::u16string TextOrEmpty(const char16_t* text)
{
    return text == nullptr ? std::u16string() : std::u16string(text);
}

}  // namespace

// ---- RecordingStore ----------------------------------------------------------

mox::MoxStatus RecordingStore::QueryInterface(const mox::MoxGuid* iid, void** out) noexcept
{
    return AnswerFor(this, mox::kIidIMoxConfig, iid, out);
}

void RecordingStore::SetInt(const char16_t* section, const char16_t* key, std::int64_t value) noexcept
{
    // Counted before forwarding, so the figure is calls made, whether or not a value changed.
    ++writes_;
    store_.SetInt(section, key, value);
}

std::int64_t RecordingStore::GetInt(const char16_t* section, const char16_t* key, std::int64_t def) noexcept
{
    ++getInts_;
    return store_.GetInt(section, key, def);
}

void RecordingStore::SetFloat(const char16_t* section, const char16_t* key, double value) noexcept
{
    ++writes_;
    store_.SetFloat(section, key, value);
}

double RecordingStore::GetFloat(const char16_t* section, const char16_t* key, double def) noexcept
{
    // Forwarded without a count, as in GetBin; only GetInt and GetStr have read counters.
    return store_.GetFloat(section, key, def);
}

void RecordingStore::SetStr(const char16_t* section, const char16_t* key, const char16_t* value) noexcept
{
    ++writes_;
    {
        // The lock covers the log alone and is released before the store is called. The strings
        // are copied because the pointers are the caller's.
        std::lock_guard lock(mutex_);
        setStrLog_.push_back({TextOrEmpty(section), TextOrEmpty(key), TextOrEmpty(value)});
    }
    store_.SetStr(section, key, value);
}

std::uint32_t RecordingStore::GetStr(const char16_t* section, const char16_t* key, char16_t* buffer,
                                     std::uint32_t sizeBytes, const char16_t* def) noexcept
{
    ++getStrs_;
    return store_.GetStr(section, key, buffer, sizeBytes, def);
}

void RecordingStore::SetBin(const char16_t* section, const char16_t* key, const void* data,
                            std::uint32_t sizeBytes) noexcept
{
    ++writes_;
    store_.SetBin(section, key, data, sizeBytes);
}

std::int32_t RecordingStore::GetBin(const char16_t* section, const char16_t* key, void* buffer,
                                    std::uint32_t sizeBytes) noexcept
{
    return store_.GetBin(section, key, buffer, sizeBytes);
}

std::vector<RecordingStore::SetStrCall> RecordingStore::SetStrLog() const
{
    // The copy is made under the lock, so a SetStr arriving later cannot change what the test is
    // reading.
    std::lock_guard lock(mutex_);
    return setStrLog_;
}

// ---- FakeHost ----------------------------------------------------------------

mox::MoxStatus FakeHost::QueryInterface(const mox::MoxGuid* iid, void** out) noexcept
{
    if (iid != nullptr && mox::SameGuid(*iid, mox::kIidIMoxHostServices)) {
        // Counted before the option is looked at, so refused queries count too; queries for
        // IUnknown do not.
        ++servicesQueries_;
        // Refuses only the services interface: a query for IUnknown still reaches AnswerFor and
        // succeeds.
        if (!options_.providesServices) {
            if (out == nullptr) return mox::E_INVALIDARG;
            *out = nullptr;
            return mox::E_NOINTERFACE;
        }
    }
    return AnswerFor(this, mox::kIidIMoxHostServices, iid, out);
}

mox::MoxStatus FakeHost::CreateObject(const mox::MoxGuid* iid, const mox::MoxGuid* owner,
                                      std::uintptr_t zero1, std::uintptr_t zero2, std::uintptr_t zero3,
                                      void** out) noexcept
{
    ++createObjectCalls_;
    const bool forStore = iid != nullptr && owner != nullptr && mox::SameGuid(*iid, mox::kIidIMoxConfig) &&
                          mox::SameGuid(*owner, mox::kVelmidiModuleGuid) && zero1 == 0 && zero2 == 0 &&
                          zero3 == 0;
    // Recorded ahead of every refusal, so a test can see that the request was right even when the
    // host gives no store. Only the latest call is kept: a right request followed by a wrong one
    // leaves false.
    lastWasForStore_ = forStore;
    if (out == nullptr) return mox::E_INVALIDARG;
    if (!forStore || !options_.givesStore || store_ == nullptr) return mox::E_NOINTERFACE;
    // This reference is the caller's. The host takes none of its own in its constructor, so the
    // store must outlive it.
    store_->AddRef();
    *out = store_;
    return mox::S_OK;
}

// ---- FakeFile ----------------------------------------------------------------

mox::MoxStatus FakeFile::QueryInterface(const mox::MoxGuid* iid, void** out) noexcept
{
    // With IUnknown as its own interface, the file answers that one identity and refuses all
    // others.
    return AnswerFor(this, mox::kIidIUnknown, iid, out);
}

std::int32_t FakeFile::GetRealFileName(const char** name) noexcept
{
    ++getRealFileNameCalls_;
    // A failure returns 0 and leaves *name untouched, but the call has already been counted. On
    // success the pointer is into realFileName_, valid while this object lives.
    if (failGetRealFileName_ || name == nullptr) return 0;
    *name = realFileName_.c_str();
    return 1;
}

std::int32_t FakeFile::GetBuffer(const void** bytes, std::uint32_t* size) noexcept
{
    // The bytes are lent, not copied, and stay owned by this object. An empty file still succeeds,
    // with size 0 and a pointer that may be null.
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

std::int32_t SinkRecorder::AddSection(const mox::SettingSection* section) noexcept
{
    // Only the pointer is kept, so the section must still exist when the test looks at it.
    sections.push_back(section);
    order.push_back('S');
    return 1;
}

std::int32_t SinkRecorder::AddEntry(const mox::SettingEntry* entry) noexcept
{
    entries.push_back(entry);
    // Ties the two lists together: a section, two entries and another section give "SEES", which
    // the separate vectors could not show.
    order.push_back('E');
    return 1;
}

}  // namespace velmidi::testing
