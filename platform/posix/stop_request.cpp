// Stop requests: SIGINT and SIGTERM set a flag and write a byte into a pipe
// that nothing drains, so that every later poll of a stream wait sees it. The
// handlers are installed without SA_RESTART, so a call blocked elsewhere is
// interrupted too.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/object.h"
#include "platform/posix/stop_pipe.h"

namespace velmidi::platform {
namespace {

volatile sig_atomic_t requested = 0;  // StopRequest as a number
int pipeEnds[2] = {-1, -1};           // [0] polled by stream waits, [1] written by the handler

extern "C" void OnStopSignal(int signal)
{
    if (requested == 0) {
        requested =
            static_cast<sig_atomic_t>(signal == SIGTERM ? StopRequest::Terminate : StopRequest::Interrupt);
    }
    const int saved = errno;
    const char byte = 1;
    // Non-blocking: a full pipe is already ready.
    if (pipeEnds[1] >= 0) (void)!write(pipeEnds[1], &byte, 1);
    errno = saved;
}

}  // namespace

namespace posix {

int StopPipeFd()
{
    return pipeEnds[0];
}

}  // namespace posix

bool CatchStopRequests()
{
    if (pipeEnds[0] < 0 && pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked call returns with EINTR
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0 &&
           sigaction(SIGPIPE, &ignore, nullptr) == 0;
}

StopRequest StopRequested()
{
    return static_cast<StopRequest>(requested);
}

}  // namespace velmidi::platform
