// Errors in words, and the lines a plug-in writes when no host listens: the
// debugger's output, where a developer of a media player looks.

#include "platform/win32/win32.h"

namespace velmidi::platform {

using win32::Wide;

std::uint32_t LastErrorCode()
{
    return GetLastError();
}

ResourceLimit LimitReachedBy(std::uint32_t code)
{
    if (code == ERROR_TOO_MANY_OPEN_FILES) return ResourceLimit::OpenFiles;
    if (code == ERROR_MAX_THRDS_REACHED || code == ERROR_NO_PROC_SLOTS) return ResourceLimit::Processes;
    return ResourceLimit::None;
}

void ErrorText(std::uint32_t code, char16_t* buffer, std::uint32_t units)
{
    if (buffer == nullptr || units == 0) return;
    buffer[0] = 0;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                  0, Wide(buffer), units, nullptr);
    // The system's texts end in a line break, which a one-line report must not carry.
    while (length > 0 &&
           (buffer[length - 1] == u'\r' || buffer[length - 1] == u'\n' || buffer[length - 1] == u' '))
        buffer[--length] = 0;
}

void WriteDebugLine(const char16_t* line)
{
    if (line == nullptr) return;
    OutputDebugStringW(Wide(line));
    OutputDebugStringW(L"\n");
}

// Named objects live in the session's namespace, which has no folder of ours.
bool DescribeObjectFolderProblem(char16_t* text, std::uint32_t units)
{
    if (text != nullptr && units != 0) text[0] = 0;
    return false;
}

}  // namespace velmidi::platform
