#pragma once
// The renderer the plug-in will start, checked before a song is opened, so
// that a missing or unusable program is told plainly rather than as a failed
// Open. Shared by every host that reads the velmidi settings file.

#include <filesystem>

#include "hosting/settings_store.h"

namespace velmidi::host {

inline constexpr char kRendererKey[] = "TimidiCPPath";

// The renderer store names; throws HostError(NoRenderer) when it is unset,
// missing or not a program.
std::filesystem::path CheckedRendererPath(const SettingsStore& store);

}  // namespace velmidi::host
