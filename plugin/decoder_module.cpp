// The module: a fixed description, a settings store it keeps for life, and
// the entry points of Open, the settings table and the setting actions.
#include "plugin/decoder_module.h"

#include "plugin/setting_actions.h"
#include "plugin/settings_table.h"
#include "split/split.h"

namespace velmidi::mox {

namespace {

constexpr char16_t kDisplayName[] = u"Velmidi MIDI Decoder v0.08";
constexpr char16_t kNotice[] =
    u"velmidi.mox Copyright (C) 2026 the velmidi developers\n"
    u"Timidi95 / TimidiCP / TimidiS4 Copyright (C) the authors of Timidi95";

// The description every module carries.
ModuleInfo MakeModuleInfo() noexcept
{
    ModuleInfo info{};
    info.size = sizeof(ModuleInfo);
    info.revision = 200;
    info.version = 8;
    info.option1 = 0;
    info.moduleGuid = kVelmidiModuleGuid;
    info.displayName = kDisplayName;
    info.notice = kNotice;
    info.extensions = u".mid";
    info.extraText = u"";
    info.option2 = 0;
    info.option3 = 1;
    return info;
}

}  // namespace

VelmidiDecoderModule::VelmidiDecoderModule(IMoxConfig* store) noexcept : info(MakeModuleInfo()), config(store)
{
    config->AddRef();
}

MoxStatus VelmidiDecoderModule::QueryInterface(const MoxGuid* iid, void** out) noexcept
{
    if (out != nullptr && iid != nullptr && SameGuid(*iid, kIidIVelmidiModule)) {
        *out = static_cast<IVelmidiModule*>(this);
        AddRef();
        return S_OK;
    }
    if (out != nullptr && iid != nullptr && SameGuid(*iid, kIidIVelmidiSongDetails)) {
        *out = static_cast<IVelmidiSongDetails*>(this);
        AddRef();
        return S_OK;
    }
    return ZuMoxUnknownImpl::QueryInterface(iid, out);
}

VelmidiDecoderModule::~VelmidiDecoderModule()
{
    config->Release();
}

const ModuleInfo* VelmidiDecoderModule::GetInfo(const ModuleInfo** out) noexcept
{
    if (out != nullptr) *out = &info;
    return &info;
}

std::uint32_t VelmidiDecoderModule::Open(const SoundInfo* requested, IMoxFile* file, void*,
                                         IMoxDecoder** out) noexcept
{
    // Without a place to put it, a decoder made here could only leak.
    if (out == nullptr) return 0;
    *out = nullptr;
    IMoxDecoder* decoder = split::CreateDecoder(requested, config, file, &diagnostics);
    if (decoder == nullptr) return 0;
    const SoundInfo* selected = nullptr;
    decoder->Select(1, &selected, nullptr, 0);
    *out = decoder;
    return selected == nullptr ? 0 : selected->songCount;
}

std::int32_t VelmidiDecoderModule::EnumSettings(IMoxSettingSink* sink) noexcept
{
    return EnumSettingsTo(sink);
}

void VelmidiDecoderModule::SetDiagnostics(IVelmidiDiagnostics* sink) noexcept
{
    diagnostics = renderer::Diagnostics(sink);
}

MoxStatus VelmidiDecoderModule::DescribeSong(const void* bytes, std::uint32_t size, SongDescription* out,
                                             CutRecord* cuts, std::int32_t capacity) noexcept
{
    return split::DescribeSong(renderer::ReadRenderSettings(config), bytes, size, out, cuts, capacity,
                               diagnostics);
}

MoxStatus VelmidiDecoderModule::GetSongDetails(const void* bytes, std::uint32_t size, SongDetails* out,
                                               const SongDetailsRoom* room) noexcept
{
    return split::DescribeSongDetails(bytes, size, out, room);
}

std::int32_t VelmidiDecoderModule::ApplySetting(const char16_t* section, const char16_t* key, std::uintptr_t,
                                                std::uintptr_t, const char16_t* value) noexcept
{
    return ApplySettingTo(config, section, key, value);
}

}  // namespace velmidi::mox
