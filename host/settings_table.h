#pragma once
// The plug-in's settings table as the host reads it through EnumSettings,
// kept in UTF-8 for display, and the check of a value against its entry.

#include <optional>
#include <string>
#include <vector>

#include "mox/mox.h"

namespace velmidi::host {

struct SettingChoice {
    std::string value;
    std::string label;
};

struct SettingInfo {
    mox::SettingType type = mox::SettingType::Bool;
    std::string section;
    std::string key;
    std::string label;
    std::optional<std::string> defaultValue;  // none when the table gives null
    std::string fileFilter;                   // FilePath: display text, TAB, pattern
    std::vector<SettingChoice> choices;       // Choice: values with their labels
    std::string description;                  // help text, line breaks as '\n'
};

struct SettingsTable {
    std::string sectionName;
    std::string sectionDescription;
    std::vector<SettingInfo> entries;

    const SettingInfo* Find(const std::string& key) const;  // exact key; null when absent
    std::string KeyList() const;                            // "A, B, C"
};

// Asks the module for its table through an IMoxSettingSink.
SettingsTable ReadSettingsTable(mox::IMoxDecoderModule* module);
const char* TypeName(mox::SettingType type);
// Empty when value may be stored for entry; otherwise says what is allowed.
std::string CheckSettingValue(const SettingInfo& entry, const std::string& value);

}  // namespace velmidi::host
