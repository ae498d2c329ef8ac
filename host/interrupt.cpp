// The interrupt flag behind Ctrl-C and SIGTERM.
#include "host/interrupt.h"

#include <csignal>

namespace velmidi::host {
namespace {

volatile std::sig_atomic_t requested = 0;  // the signal's number, 0 for none

extern "C" void OnInterrupt(int signal)
{
    requested = signal;
}

}  // namespace

void CatchInterrupts()
{
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
}

bool InterruptRequested()
{
    return requested != 0;
}

ExitCode InterruptCode()
{
    return requested == SIGTERM ? ExitCode::Terminated : ExitCode::Interrupted;
}

}  // namespace velmidi::host
