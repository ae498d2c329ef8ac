// The console: whether a standard stream is one (progress is drawn only
// there), and key mode for the player's keys, with arrows as VT sequences.

#include "platform/win32/win32.h"

namespace velmidi::platform {
namespace {

DWORD savedMode = 0;     // as found by EnterKeyMode
bool modeSaved = false;  // whether RestoreTerminal has anything to put back

// Not named by every mingw header: arrows come as ESC [ C and so on.
constexpr DWORD kVirtualTerminalInput = 0x0200;

}  // namespace

bool IsTerminal(int fd)
{
    static const DWORD kStreams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    if (fd < 0 || fd > 2) return false;
    HANDLE stream = GetStdHandle(kStreams[fd]);
    DWORD mode = 0;
    return stream != nullptr && stream != INVALID_HANDLE_VALUE && GetConsoleMode(stream, &mode) != 0;
}

bool EnterKeyMode()
{
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (!IsTerminal(0) || GetConsoleMode(input, &savedMode) == 0) return false;
    // Processed input stays: Ctrl-C must reach the stop-request handler as ever.
    const DWORD keys = (savedMode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) |
                       ENABLE_PROCESSED_INPUT | kVirtualTerminalInput;
    if (SetConsoleMode(input, keys) == 0) return false;
    modeSaved = true;
    return true;
}

void RestoreTerminal()
{
    if (!modeSaved) return;
    SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), savedMode);
    modeSaved = false;
}

int ReadKeys(char* buffer, int bytes, int timeoutMs)
{
    if (bytes <= 0) return 0;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    const DWORD waited = WaitForSingleObject(input, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
    if (waited == WAIT_TIMEOUT || StopRequested() != StopRequest::None) return 0;
    if (waited != WAIT_OBJECT_0) return -1;
    // A console signals for every input record (focus, mouse): read only when a key is there.
    DWORD pending = 0;
    if (GetNumberOfConsoleInputEvents(input, &pending) == 0) return -1;
    INPUT_RECORD records[16];
    DWORD peeked = 0;
    if (PeekConsoleInputW(input, records, 16, &peeked) == 0) return -1;
    bool key = false;
    for (DWORD i = 0; i < peeked; ++i)
        if (records[i].EventType == KEY_EVENT && records[i].Event.KeyEvent.bKeyDown) key = true;
    if (!key) {
        FlushConsoleInputBuffer(input);
        return 0;
    }
    DWORD got = 0;
    if (ReadFile(input, buffer, static_cast<DWORD>(bytes), &got, nullptr) == 0) return -1;
    return got == 0 ? -1 : static_cast<int>(got);
}

}  // namespace velmidi::platform
