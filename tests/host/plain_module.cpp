// A plug-in module that speaks the player's interfaces and nothing more, as
// another maker's would: it hands out velmidi.mox's module and decoders
// behind wrappers that answer none of velmidi's own interfaces, so that a
// host can be shown to play through such a module and to say what it cannot
// tell. velmidi.mox is loaded from where it was built.
#include "mox/mox.h"
#include "platform/platform.h"

namespace {

namespace mox = velmidi::mox;

class PlainDecoder final : public mox::ZuMoxUnknownImpl<mox::IMoxDecoder> {
public:
    explicit PlainDecoder(mox::IMoxDecoder* inner) : inner_(inner) {}
    ~PlainDecoder() override { inner_->Release(); }
    std::uint32_t Select(std::uint32_t songIndex, const mox::SoundInfo** outInfo, void* extra1,
                         std::uint32_t extra2) noexcept override
    {
        return inner_->Select(songIndex, outInfo, extra1, extra2);
    }
    std::uint32_t Render(void* buffer, std::uint32_t frames) noexcept override
    {
        return inner_->Render(buffer, frames);
    }
    std::uint64_t Seek(std::uint64_t target, std::uint32_t extra) noexcept override
    {
        return inner_->Seek(target, extra);
    }
    std::int32_t Reserved(void* arg1, void* arg2) noexcept override { return inner_->Reserved(arg1, arg2); }

private:
    mox::IMoxDecoder* inner_;
};

class PlainModule final : public mox::ZuMoxUnknownImpl<mox::IMoxDecoderModule> {
public:
    explicit PlainModule(mox::IMoxDecoderModule* inner) : inner_(inner) {}
    ~PlainModule() override { inner_->Release(); }
    const mox::ModuleInfo* GetInfo(const mox::ModuleInfo** out) noexcept override { return inner_->GetInfo(out); }
    std::uint32_t Open(const mox::SoundInfo* requested, mox::IMoxFile* file, void* extra,
                       mox::IMoxDecoder** out) noexcept override
    {
        if (out == nullptr) return 0;
        mox::IMoxDecoder* decoder = nullptr;
        const std::uint32_t songs = inner_->Open(requested, file, extra, &decoder);
        *out = decoder == nullptr ? nullptr : new (std::nothrow) PlainDecoder(decoder);
        if (*out == nullptr && decoder != nullptr) decoder->Release();
        return *out == nullptr ? 0 : songs;
    }
    std::int32_t EnumSettings(mox::IMoxSettingSink* sink) noexcept override { return inner_->EnumSettings(sink); }
    std::int32_t ApplySetting(const char16_t* section, const char16_t* key, std::uintptr_t arg3,
                              std::uintptr_t arg4, const char16_t* value) noexcept override
    {
        return inner_->ApplySetting(section, key, arg3, arg4, value);
    }

private:
    mox::IMoxDecoderModule* inner_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) mox::MoxStatus mox_CreateInstance(const mox::MoxGuid* iid,
                                                                                     void** out,
                                                                                     mox::IUnknown* host) noexcept
{
    if (out == nullptr) return mox::E_INVALIDARG;
    *out = nullptr;
    // Loaded once and kept for the life of the process, as the wrappers call into it.
    static velmidi::platform::Library* library = velmidi::platform::LoadSharedLibrary(VELMIDI_MOX_PATH);
    auto create = library == nullptr ? nullptr
                                     : reinterpret_cast<mox::CreateInstanceFn>(
                                           velmidi::platform::FindSymbol(library, "mox_CreateInstance"));
    if (create == nullptr) return mox::E_NOINTERFACE;
    void* inner = nullptr;
    const mox::MoxStatus status = create(iid, &inner, host);
    if (status != mox::S_OK || inner == nullptr) return status;
    auto* module = new (std::nothrow) PlainModule(static_cast<mox::IMoxDecoderModule*>(inner));
    if (module == nullptr) {
        static_cast<mox::IMoxDecoderModule*>(inner)->Release();
        return static_cast<mox::MoxStatus>(0x8007000Eu);
    }
    *out = static_cast<mox::IMoxDecoderModule*>(module);
    return mox::S_OK;
}
