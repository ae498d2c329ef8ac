#pragma once
// The constant settings table the host is shown: one section and nine
// entries, each list ended by a record of zeros. The two loop entries come
// after the other seven, so that a host which knows only those sees them
// where they always were. The records live as long as
// the module's code does.

#include <cstddef>

#include "mox/mox.h"

namespace velmidi::plugin {

inline constexpr char16_t kGeneralSection[] = u"General";
inline constexpr char16_t kKeyTimidiCPPath[] = u"TimidiCPPath";
inline constexpr char16_t kKeyMultiportMode[] = u"MultiportMode";
inline constexpr char16_t kKeySkipSilence[] = u"SkipSilence";
inline constexpr char16_t kKeySampleRate[] = u"SampleRate";
inline constexpr char16_t kKeyExecTimidiS4[] = u"ExecTimidiS4";
inline constexpr char16_t kKeyExecTimidi95[] = u"ExecTimidi95";
inline constexpr char16_t kKeyOpenTimidi95Folder[] = u"OpenTimidi95Folder";
inline constexpr char16_t kKeyLoopCount[] = u"LoopCount";
inline constexpr char16_t kKeyLoopFadeMs[] = u"LoopFadeMs";

inline constexpr std::size_t kSettingSectionCount = 1;
inline constexpr std::size_t kSettingEntryCount = 9;
extern const mox::SettingSection kSettingSections[kSettingSectionCount + 1];
extern const mox::SettingEntry kSettingEntries[kSettingEntryCount + 1];

// Every section, then every entry, in table order. Returns 1.
std::int32_t EnumSettingsTo(mox::IMoxSettingSink* sink);

}  // namespace velmidi::plugin
