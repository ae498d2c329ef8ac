#pragma once
// The renderer program's body, behind the platform's own entry point.

namespace velmidi::synth {

// argv in UTF-8 (what the system gave, converted where it is not); the exit code.
int RendererMain(int argc, char** argv);

}  // namespace velmidi::synth
