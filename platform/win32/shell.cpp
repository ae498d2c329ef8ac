// The desktop shell's folder view and program start; the results are not
// looked at, as nothing waits for what the shell does.

#include "platform/win32/win32.h"
// after windows.h, which it builds on
#include <shellapi.h>

namespace velmidi::platform {

using win32::Wide;

void ShellExplore(const char16_t* folder)
{
    if (folder != nullptr) ShellExecuteW(nullptr, L"explore", Wide(folder), nullptr, nullptr, SW_SHOWNORMAL);
}

void ShellStart(const char16_t* program)
{
    if (program != nullptr) ShellExecuteW(nullptr, nullptr, Wide(program), nullptr, nullptr, SW_SHOW);
}

}  // namespace velmidi::platform
