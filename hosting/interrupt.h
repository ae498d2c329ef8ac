#pragma once
// Ctrl-C and termination requests: a flag the render loops poll, so that a
// stopped render still removes its temporary file and stops its renderers.

#include "hosting/exit_codes.h"

namespace velmidi::host {

void CatchInterrupts();  // installs the handlers; call once at start
bool InterruptRequested();
// The status a run stopped by the signal ends with: 130 for SIGINT, 143 for SIGTERM.
ExitCode InterruptCode();

}  // namespace velmidi::host
