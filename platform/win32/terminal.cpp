// Whether a standard stream is a console: host programs draw progress only there.

#include "platform/win32/win32.h"

namespace velmidi::platform {

bool IsTerminal(int fd)
{
    static const DWORD kStreams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    if (fd < 0 || fd > 2) return false;
    HANDLE stream = GetStdHandle(kStreams[fd]);
    DWORD mode = 0;
    return stream != nullptr && stream != INVALID_HANDLE_VALUE && GetConsoleMode(stream, &mode) != 0;
}

}  // namespace velmidi::platform
