#pragma once
// What the plug-in makes of a stored value: it reads its settings leniently
// (a number out of range takes the default, text that is no number too), so
// config list says when a value will be ignored and what is used instead.

#include <string>

#include "host/settings_table.h"

namespace velmidi::host {

// Empty when the plug-in uses value as it stands; otherwise what it uses
// and why, e.g. "the plug-in uses 44100 instead: 22050 is not one of its rates".
std::string IgnoredBecause(const SettingInfo& entry, const std::string& value);

}  // namespace velmidi::host
