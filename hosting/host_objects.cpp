// The host object, the song file object and the settings sink.
#include "hosting/host_objects.h"

namespace velmidi::host {
namespace {

// QueryInterface of a host object that answers IUnknown and one interface.
template <class T>
mox::MoxStatus Answer(T* self, const mox::MoxGuid* iid, const mox::MoxGuid& own, void** out)
{
    // With no place for a result there is nothing to clear, so this case is refused first; the
    // refusal at the end sets *out to null.
    if (out == nullptr) return mox::E_INVALIDARG;
    if (iid != nullptr && (mox::SameGuid(*iid, own) || mox::SameGuid(*iid, mox::kIidIUnknown))) {
        *out = self;
        // The pointer handed out carries a reference of its own, which the caller gives back with
        // Release.
        self->AddRef();
        return mox::S_OK;
    }
    *out = nullptr;
    return mox::E_NOINTERFACE;
}

// The file object and the sink have no identifier of their own in the ABI;
// they only ever answer IUnknown.
constexpr mox::MoxGuid kNoIid{0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};

}  // namespace

mox::MoxStatus HostServices::QueryInterface(const mox::MoxGuid* iid, void** out) noexcept
{
    // Naming the interface as T converts this to an interface pointer before it is stored through
    // the void**, so the caller can read it back as that interface.
    return Answer<mox::IMoxHostServices>(this, iid, mox::kIidIMoxHostServices, out);
}

mox::MoxStatus HostServices::CreateObject(const mox::MoxGuid* iid, const mox::MoxGuid* owner, std::uintptr_t,
                                          std::uintptr_t, std::uintptr_t, void** out) noexcept
{
    if (out == nullptr) return mox::E_INVALIDARG;
    // Both pointers are tested before SameGuid dereferences them. A host made with a null store
    // refuses here too.
    if (iid == nullptr || owner == nullptr || !mox::SameGuid(*iid, mox::kIidIMoxConfig) ||
        !mox::SameGuid(*owner, mox::kVelmidiModuleGuid) || store_ == nullptr)
        return mox::E_NOINTERFACE;
    store_->AddRef();
    *out = store_;
    return mox::S_OK;
}

mox::MoxStatus SongFile::QueryInterface(const mox::MoxGuid* iid, void** out) noexcept
{
    return Answer<mox::IMoxFile>(this, iid, kNoIid, out);
}

std::int32_t SongFile::GetRealFileName(const char** name) noexcept
{
    // Returns 1 on success and 0 on refusal. The name is lent, not copied: it points into
    // realFileName_ and is valid only while this object lives.
    if (name == nullptr) return 0;
    *name = realFileName_.c_str();
    return 1;
}

std::int32_t SongFile::GetBuffer(const void** bytes, std::uint32_t* size) noexcept
{
    if (bytes == nullptr || size == nullptr) return 0;
    *bytes = bytes_.data();
    *size = static_cast<std::uint32_t>(bytes_.size());
    return 1;
}

mox::MoxStatus SettingSink::QueryInterface(const mox::MoxGuid* iid, void** out) noexcept
{
    return Answer<mox::IMoxSettingSink>(this, iid, kNoIid, out);
}

std::int32_t SettingSink::AddSection(const mox::SettingSection* section) noexcept
{
    // push_back can throw when memory runs out, and an exception leaving a noexcept method would
    // end the process, so it is turned into a 0.
    try {
        if (section != nullptr) sections.push_back(section);
        return 1;
    } catch (...) {
        return 0;
    }
}

std::int32_t SettingSink::AddEntry(const mox::SettingEntry* entry) noexcept
{
    try {
        // Entries go to a list apart from the sections, so their order relative to the sections is
        // not recorded.
        if (entry != nullptr) entries.push_back(entry);
        return 1;
    } catch (...) {
        return 0;
    }
}

}  // namespace velmidi::host
