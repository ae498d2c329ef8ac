#pragma once
// What ApplySetting does: the three action buttons are carried out here, and
// every other changed value goes to the settings store as it came.

#include <cstdint>

#include "mox/mox.h"

namespace velmidi::plugin {

inline constexpr std::uint32_t kFolderUnits = 260;

// 0 when key named one of the actions in section "General", 2 when the call
// was handed to store's SetStr.
std::int32_t ApplySettingTo(mox::IMoxConfig* store, const char16_t* section, const char16_t* key,
                            const char16_t* value) noexcept;

// The folder of the configured renderer, ending with its separator. false
// (folder left empty) when TimidiCPPath is empty or has no folder part.
bool ReadRendererFolder(mox::IMoxConfig* store, char16_t (&folder)[kFolderUnits]) noexcept;

enum class StartOutcome : std::uint8_t {
    NoFolder = 0,      // no usable TimidiCPPath: nothing done
    Started = 1,       // no running copy: a new one was started
    Activated = 2,     // a running copy's window was brought forward
    AttachFailed = 3,  // a running copy was found but could not be brought forward
};

// Brings the running copy of programName from the renderer folder forward, or starts it.
StartOutcome StartOrActivate(mox::IMoxConfig* store, const char16_t* programName) noexcept;
// Opens the renderer folder in the desktop's folder view; false when there is none.
bool OpenRendererFolder(mox::IMoxConfig* store) noexcept;

}  // namespace velmidi::plugin
