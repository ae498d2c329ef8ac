#pragma once
// What the renderer tests share: a private folder per test, renderers under
// the names that pick their fault, decoders launched the way Open launches
// them, and a census of what a test could leave behind.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "renderer/renderer.h"
#include "support/process_census.h"
#include "support/program_link.h"
#include "support/scratch_folder.h"

namespace velmidi::testing {

// The faulty renderer, linked into folder under the name of its fault
// ("pattern", "crash-3", ...) with ".exe".
std::filesystem::path FaultyRenderer(const ScratchFolder& folder, const std::string& fault);
// The real renderer program under its own name (TimidiCP.exe or TimidiS4.exe);
// empty when this build has none.
std::filesystem::path RealRenderer(const char* fileName);

renderer::RenderSettings SettingsFor(const std::filesystem::path& rendererPath, std::int32_t skipSilence = 0,
                                     std::int32_t sampleRate = 44100);

struct ReleaseDecoder {
    void operator()(renderer::VelmidiSinglePortDecoder* decoder) const { decoder->Release(); }
};
using DecoderPtr = std::unique_ptr<renderer::VelmidiSinglePortDecoder, ReleaseDecoder>;

// A new decoder launched on songFile; null (and the decoder deleted) when the
// launch failed, as Open does it.
DecoderPtr LaunchDecoder(const renderer::RenderSettings& settings, const std::filesystem::path& songFile,
                         std::uint32_t startMs = 0xFFFFFFFFu, std::uint32_t requestedRate = 0);

// Pulls frames frames (16- or 24-bit stereo, as the decoder's format says);
// the bytes actually delivered.
std::vector<std::uint8_t> RenderBytes(renderer::VelmidiSinglePortDecoder& decoder, std::uint32_t frames);

// Block answers and restarts the faulty renderer has counted.
std::uint32_t BlockAnswers(const renderer::RendererLink& link);
std::uint32_t Restarts(const renderer::RendererLink& link);

}  // namespace velmidi::testing
