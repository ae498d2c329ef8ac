// The module: a fixed description, a settings store it keeps for life, and
// the entry points of Open, the settings table and the setting actions.
#include "plugin/decoder_module.h"

#include "plugin/setting_actions.h"
#include "plugin/settings_table.h"
#include "split/split.h"

namespace velmidi::plugin {

namespace {

constexpr char16_t kDisplayName[] = u"Velmidi MIDI Decoder v0.08";
constexpr char16_t kNotice[] =
    u"velmidi.mox Copyright (C) 2026 the velmidi developers\n"
    u"Timidi95 / TimidiCP / TimidiS4 Copyright (C) the authors of Timidi95";

// The description every module carries.
mox::ModuleInfo MakeModuleInfo() noexcept
{
    mox::ModuleInfo info{};
    info.size = sizeof(mox::ModuleInfo);
    info.revision = 200;
    info.version = 8;
    info.option1 = 0;
    info.moduleGuid = mox::kVelmidiModuleGuid;
    info.displayName = kDisplayName;
    info.notice = kNotice;
    info.extensions = u".mid";
    info.extraText = u"";
    info.option2 = 0;
    info.option3 = 1;
    return info;
}

}  // namespace

VelmidiDecoderModule::VelmidiDecoderModule(mox::IMoxConfig* store) noexcept
    : info(MakeModuleInfo()), config(store)
{
    config->AddRef();
}

mox::MoxStatus VelmidiDecoderModule::QueryInterface(const mox::MoxGuid* iid, void** out) noexcept
{
    if (out != nullptr && iid != nullptr && mox::SameGuid(*iid, mox::kIidIVelmidiModule)) {
        *out = static_cast<IVelmidiModule*>(this);
        AddRef();
        return mox::S_OK;
    }
    if (out != nullptr && iid != nullptr && mox::SameGuid(*iid, mox::kIidIVelmidiSongDetails)) {
        *out = static_cast<IVelmidiSongDetails*>(this);
        AddRef();
        return mox::S_OK;
    }
    return ZuMoxUnknownImpl::QueryInterface(iid, out);
}

VelmidiDecoderModule::~VelmidiDecoderModule()
{
    config->Release();
}

const mox::ModuleInfo* VelmidiDecoderModule::GetInfo(const mox::ModuleInfo** out) noexcept
{
    if (out != nullptr) *out = &info;
    return &info;
}

std::uint32_t VelmidiDecoderModule::Open(const mox::SoundInfo* requested, mox::IMoxFile* file, void*,
                                         mox::IMoxDecoder** out) noexcept
{
    // Without a place to put it, a decoder made here could only leak.
    if (out == nullptr) return 0;
    *out = nullptr;
    mox::IMoxDecoder* decoder = split::CreateDecoder(requested, config, file, &diagnostics);
    if (decoder == nullptr) return 0;
    const mox::SoundInfo* selected = nullptr;
    decoder->Select(1, &selected, nullptr, 0);
    *out = decoder;
    return selected == nullptr ? 0 : selected->songCount;
}

std::int32_t VelmidiDecoderModule::EnumSettings(mox::IMoxSettingSink* sink) noexcept
{
    return EnumSettingsTo(sink);
}

void VelmidiDecoderModule::SetDiagnostics(mox::IVelmidiDiagnostics* sink) noexcept
{
    diagnostics = renderer::Diagnostics(sink);
}

mox::MoxStatus VelmidiDecoderModule::DescribeSong(const void* bytes, std::uint32_t size,
                                                  mox::SongDescription* out, mox::CutRecord* cuts,
                                                  std::int32_t capacity) noexcept
{
    return split::DescribeSong(renderer::ReadRenderSettings(config), bytes, size, out, cuts, capacity,
                               diagnostics);
}

mox::MoxStatus VelmidiDecoderModule::GetSongDetails(const void* bytes, std::uint32_t size,
                                                    mox::SongDetails* out,
                                                    const mox::SongDetailsRoom* room) noexcept
{
    return split::DescribeSongDetails(bytes, size, out, room);
}

std::int32_t VelmidiDecoderModule::ApplySetting(const char16_t* section, const char16_t* key, std::uintptr_t,
                                                std::uintptr_t, const char16_t* value) noexcept
{
    return ApplySettingTo(config, section, key, value);
}

}  // namespace velmidi::plugin
