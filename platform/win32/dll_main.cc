// The module's entry point. The plug-in has no global state, so all it does is
// switch off the per-thread notifications it would never use.

#include "platform/win32/win32.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID /*reserved*/)
{
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(module);
    return TRUE;
}
