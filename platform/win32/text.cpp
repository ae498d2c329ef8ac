// Paths and the system code page, in UTF-16 as the W functions take them.

#include "platform/win32/win32.h"

namespace velmidi::platform {

using win32::Wide;

char16_t PathSeparator()
{
    return u'\\';
}

// File names on Windows match regardless of case; the ordinal comparison
// folds case the way the file system does, independent of the user's locale.
bool PathEqual(const char16_t* a, const char16_t* b)
{
    if (a == nullptr || b == nullptr) return false;
    return CompareStringOrdinal(Wide(a), -1, Wide(b), -1, TRUE) == CSTR_EQUAL;
}

int AnsiToWide(const char* text, char16_t* out, int outUnits)
{
    if (text == nullptr || out == nullptr || outUnits <= 0) return 0;
    return MultiByteToWideChar(CP_ACP, 0, text, -1, Wide(out), outUnits);
}

int WideToAnsi(const char16_t* text, char* out, int outBytes)
{
    if (text == nullptr || out == nullptr || outBytes <= 0) return 0;
    return WideCharToMultiByte(CP_ACP, 0, Wide(text), -1, out, outBytes, nullptr, nullptr);
}

}  // namespace velmidi::platform
