#pragma once
// The render command's sound options on the command line (CLI11).

#include <CLI/CLI.hpp>

#include "host/sound_options.h"

namespace velmidi::host {

void AddSoundOptions(CLI::App* render, SoundOptions& sound);

}  // namespace velmidi::host
