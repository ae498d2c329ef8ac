// The interrupt flag behind Ctrl-C.
#include "host/interrupt.h"

#include <atomic>
#include <csignal>

namespace velmidi::host {
namespace {

volatile std::sig_atomic_t requested = 0;

extern "C" void OnInterrupt(int)
{
    requested = 1;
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

}  // namespace velmidi::host
