#pragma once
// The plug-in's action buttons on Linux: what each would start or open, and
// whether that can happen here, so that velmidi apply says what it did or
// why there is nothing to do.

#include <filesystem>
#include <string>

namespace velmidi::host {

// Empty when the action can run for the renderer folder; otherwise why not,
// and what to do instead. Throws HostError(Usage) when a needed program
// (xdg-open) is missing.
std::string WhyActionCannotRun(const std::string& key, const std::filesystem::path& folder);
// What the action did, for the line velmidi apply prints.
std::string ActionDone(const std::string& key, const std::filesystem::path& folder);

}  // namespace velmidi::host
