// The interrupt flag behind Ctrl-C and SIGTERM, kept by the platform layer so
// that its stream waits end at once when the user asks for a stop.
#include "hosting/interrupt.h"

#include "platform/platform.h"

namespace velmidi::host {

void CatchInterrupts()
{
    platform::CatchStopRequests();
}

bool InterruptRequested()
{
    return platform::StopRequested() != platform::StopRequest::None;
}

ExitCode InterruptCode()
{
    return platform::StopRequested() == platform::StopRequest::Terminate ? ExitCode::Terminated
                                                                         : ExitCode::Interrupted;
}

}  // namespace velmidi::host
