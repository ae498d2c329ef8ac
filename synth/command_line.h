#pragma once
// The renderer's command line, as the plug-in starts it:
//   TimidiS4.exe /c <midi path> "" <plug-in pid> <link name>
//   TimidiCP.exe <midi path> "" <plug-in pid> <link name>
// The kind comes from the program's own file name.

#include <cstdint>
#include <string>

#include "renderer/renderer_protocol.h"

namespace velmidi::synth {

inline constexpr std::size_t kMaxLinkNameBytes = renderer::kLinkNameUnits - 1;

struct CommandLine {
    renderer::RendererKind kind = renderer::RendererKind::TimidiCP;
    std::string midiPath;  // UTF-8
    std::uint32_t pluginProcessId = 0;
    std::string linkName;  // letters, digits, '_', '-', '.'
};

enum class ParseStatus : std::uint8_t { Run, Help, Version, Bad };

// TimidiS4 when the last path component (after '/' or '\') is "TimidiS4.exe"
// in any case; every other name is TimidiCP.
renderer::RendererKind KindFromProgramName(const char* argv0);
// Bad leaves a one-line reason in error.
ParseStatus ParseCommandLine(int argc, const char* const* argv, CommandLine* out, std::string* error);
std::string UsageText(const char* argv0);
const char* KindName(renderer::RendererKind kind);  // "TimidiCP" or "TimidiS4", for messages

}  // namespace velmidi::synth
