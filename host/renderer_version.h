#pragma once
// A renderer's own one-line answer to --version ("TimidiS4 0.8 (the velmidi
// renderer), FluidSynth 2.3.1"); empty when the program gives none.

#include <filesystem>
#include <string>

namespace velmidi::host {

inline constexpr char kOwnRendererMark[] = "(the velmidi renderer)";

std::string RendererVersionLine(const std::filesystem::path& renderer);

}  // namespace velmidi::host
