// The terminal: whether a standard stream is one (progress is drawn only
// there), and key mode for the player's keys.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/posix/stop_pipe.h"

namespace velmidi::platform {
namespace {

termios savedModes{};     // as found by EnterKeyMode
bool modesSaved = false;  // whether RestoreTerminal has anything to put back

}  // namespace

bool IsTerminal(int fd)
{
    return fd >= 0 && ::isatty(fd) == 1;
}

bool EnterKeyMode()
{
    if (!IsTerminal(0) || tcgetattr(0, &savedModes) != 0) return false;
    termios keys = savedModes;
    // ISIG stays: Ctrl-C must reach the stop-request handler as ever.
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    if (tcsetattr(0, TCSANOW, &keys) != 0) return false;
    modesSaved = true;
    return true;
}

void RestoreTerminal()
{
    if (!modesSaved) return;
    // TCSAFLUSH: keys typed but never read do not fall through to the shell.
    (void)tcsetattr(0, TCSAFLUSH, &savedModes);
    modesSaved = false;
}

int ReadKeys(char* buffer, int bytes, int timeoutMs)
{
    if (bytes <= 0) return 0;
    pollfd fds[2] = {{0, POLLIN, 0}, {posix::StopPipeFd(), POLLIN, 0}};
    const int ready = poll(fds, fds[1].fd >= 0 ? 2 : 1, timeoutMs);
    if (ready < 0) return errno == EINTR ? 0 : -1;
    if (ready == 0 || (fds[1].revents & POLLIN) != 0) return 0;
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) return 0;
    const ssize_t got = read(0, buffer, static_cast<std::size_t>(bytes));
    if (got < 0) return errno == EINTR || errno == EAGAIN ? 0 : -1;
    return got == 0 ? -1 : static_cast<int>(got);
}

}  // namespace velmidi::platform
