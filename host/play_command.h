#pragma once
// velmidi play: songs to the audio output in real time, through the
// velmididec element in this process, with a terminal player's keys.

#include <CLI/CLI.hpp>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/loop_options.h"
#include "host/sound_options.h"

namespace velmidi::host {

inline constexpr char kDefaultAudioSink[] = "autoaudiosink";

struct PlayArgs {
    std::vector<std::filesystem::path> songs;
    std::string audioSink = kDefaultAudioSink;  // a GStreamer description of the sink
    bool loop = false;
    bool shuffle = false;
    std::vector<std::string> overrides;  // --set KEY=VALUE
    LoopOptions loops;                   // --loops, --fade
    SoundOptions sound;
};

// Adds the play command to app; run is set to run it once parsed.
void DefinePlay(CLI::App& app, PlayArgs& args, std::function<int()>& run);

}  // namespace velmidi::host
