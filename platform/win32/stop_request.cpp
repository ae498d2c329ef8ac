// Stop requests: Ctrl-C, Ctrl-Break and the console's close set a flag that
// the stream calls check; Windows raises no signal for a closed pipe.

#include "platform/win32/win32.h"

namespace velmidi::platform {
namespace {

volatile LONG requested = 0;  // StopRequest as a number

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    const LONG request =
        static_cast<LONG>(event == CTRL_C_EVENT ? StopRequest::Interrupt : StopRequest::Terminate);
    InterlockedCompareExchange(&requested, request, 0);
    return TRUE;
}

}  // namespace

bool CatchStopRequests()
{
    return SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
}

StopRequest StopRequested()
{
    return static_cast<StopRequest>(requested);
}

}  // namespace velmidi::platform
