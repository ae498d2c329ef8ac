#pragma once
// What every file of the Windows backend shares: the system header, with the
// two macros that would rename our own functions taken back, and the casts
// between our types and the system's. Only platform/win32 includes this.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#undef DeleteFile
#undef OpenEvent

#include "platform/platform.h"

namespace velmidi::platform::win32 {

// char16_t and wchar_t are both UTF-16 units on Windows.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

inline const wchar_t* Wide(const char16_t* text)
{
    return reinterpret_cast<const wchar_t*>(text);
}
inline wchar_t* Wide(char16_t* text)
{
    return reinterpret_cast<wchar_t*>(text);
}

inline HANDLE Native(Handle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}
inline HWND Native(Window window)
{
    return reinterpret_cast<HWND>(window);
}
inline Handle FromNative(HANDLE handle)
{
    return reinterpret_cast<Handle>(handle);
}
inline Window FromNative(HWND window)
{
    return reinterpret_cast<Window>(window);
}

}  // namespace velmidi::platform::win32
