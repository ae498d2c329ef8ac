#pragma once
// Setting keys as a user types them: in any case, and, when mistyped,
// answered with the nearest key of the plug-in's table.

#include <string>

#include "host/settings_table.h"

namespace velmidi::host {

// The entry whose key equals key ignoring case; null when none does.
const SettingInfo* FindKeyAnyCase(const SettingsTable& table, const std::string& key);
// The key nearest to key by edit distance, ignoring case; empty when none
// is near enough to be a likely typo.
std::string NearestKey(const SettingsTable& table, const std::string& key);

}  // namespace velmidi::host
