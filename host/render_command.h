#pragma once
// The render command: its options, and the run they ask for.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/loop_options.h"
#include "host/render.h"
#include "host/sound_options.h"

namespace velmidi::host {

struct RenderArgs {
    std::vector<std::filesystem::path> songs;
    std::filesystem::path output;
    std::filesystem::path folder;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    std::string format;
    std::optional<int> quality;
    bool recursive = false;
    std::vector<std::string> overrides;
    RenderOptions options;
    SoundOptions sound;
    std::optional<double> from, to;
    LoopOptions loops;
};

// --plugin, which every command that loads the plug-in takes.
void AddPluginOption(CLI::App* command, std::filesystem::path& plugin);
// Adds render and its options to app; run is set to the render they ask for.
void DefineRender(CLI::App& app, RenderArgs& args, std::filesystem::path& plugin, std::function<int()>& run);

}  // namespace velmidi::host
