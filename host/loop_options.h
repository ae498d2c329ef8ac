#pragma once
// --loops and --fade, which render and play share: the two loop settings
// for this run, as --set would give them.

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

namespace velmidi::host {

struct LoopOptions {
    std::optional<unsigned> loops;  // LoopCount for this run
    std::optional<double> fade;     // LoopFadeMs for this run, in seconds
};

void AddLoopOptions(CLI::App* command, LoopOptions& options);
// Appends the settings they stand for to overrides ("Key=Value");
// throws HostError(Usage) for a fade without loops.
void AddLoopOverrides(const LoopOptions& options, std::vector<std::string>& overrides);

}  // namespace velmidi::host
