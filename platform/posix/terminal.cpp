// Whether a standard stream is a terminal: host programs draw progress only there.
#include <unistd.h>

#include "platform/platform.h"

namespace velmidi::platform {

bool IsTerminal(int fd)
{
    return fd >= 0 && ::isatty(fd) == 1;
}

}  // namespace velmidi::platform
