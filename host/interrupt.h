#pragma once
// Ctrl-C and termination requests: a flag the render loops poll, so that a
// stopped render still removes its temporary file and stops its renderers.

namespace velmidi::host {

void CatchInterrupts();  // installs the handlers; call once at start
bool InterruptRequested();

}  // namespace velmidi::host
