#pragma once
// Open's work: from the host's file to a decoder, by the direct path or by
// splitting the song into per-port files played by renderers of their own.

#include <cstdint>

#include "plugin/host_interfaces.h"

namespace velmidi::split {

// Reads the settings snapshot from store, loads and merges the file, takes the
// port census and launches the renderers. Returns a decoder with one
// reference whose Select(1) gives a SoundInfo, or null.
mox::IMoxDecoder* CreateDecoder(const mox::SoundInfo* requested, mox::IMoxConfig* store, mox::IMoxFile* file);

}  // namespace velmidi::split
