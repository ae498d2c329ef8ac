// Loading a plug-in into a host: UTF-8 path to UTF-16, then LoadLibraryW.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32/win32.h"

namespace velmidi::platform {

namespace {

// The error of this thread's last failed load or look-up; kept apart from
// GetLastError, which any later call may overwrite.
thread_local DWORD lastError = 0;

}  // namespace

Library* LoadSharedLibrary(const char* utf8Path)
{
    lastError = 0;
    if (utf8Path == nullptr) {
        lastError = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Path, -1, nullptr, 0);
    if (units <= 0) {
        lastError = GetLastError();
        return nullptr;
    }
    auto* path = static_cast<wchar_t*>(std::malloc(static_cast<std::size_t>(units) * sizeof(wchar_t)));
    if (path == nullptr) {
        lastError = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Path, -1, path, units);
    HMODULE module = LoadLibraryW(path);
    if (module == nullptr) lastError = GetLastError();
    std::free(path);
    return reinterpret_cast<Library*>(module);
}

void* FindSymbol(Library* library, const char* name)
{
    if (library == nullptr || name == nullptr) return nullptr;
    FARPROC symbol = GetProcAddress(reinterpret_cast<HMODULE>(library), name);
    if (symbol == nullptr) lastError = GetLastError();
    return reinterpret_cast<void*>(symbol);
}

void FreeSharedLibrary(Library* library)
{
    if (library != nullptr) FreeLibrary(reinterpret_cast<HMODULE>(library));
}

void LastLibraryError(char* buffer, std::size_t bytes)
{
    if (buffer == nullptr || bytes == 0) return;
    buffer[0] = 0;
    if (lastError == 0) return;
    wchar_t message[256] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, lastError, 0, message,
                   256, nullptr);
    char text[768] = {};
    WideCharToMultiByte(CP_UTF8, 0, message, -1, text, sizeof text, nullptr, nullptr);
    // The system's messages end in a line break; a host prints its own.
    for (std::size_t end = std::strlen(text); end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r');) {
        text[--end] = 0;
    }
    std::snprintf(buffer, bytes, "error %lu%s%s", static_cast<unsigned long>(lastError), text[0] ? ": " : "",
                  text);
}

}  // namespace velmidi::platform
