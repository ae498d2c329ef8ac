// The processors this process may use, from its affinity mask, and its
// siblings, from a snapshot of the processes: renderers started side by side
// divide the processors among themselves.

#include "platform/win32/win32.h"

#include <tlhelp32.h>

namespace velmidi::platform {
namespace {

// The file name part of a path, compared without regard to case as Windows
// compares file names.
const wchar_t* FileNamePart(const wchar_t* path)
{
    const wchar_t* name = path;
    for (const wchar_t* at = path; *at != L'\0'; ++at)
        if (*at == L'\\' || *at == L'/') name = at + 1;
    return name;
}

}  // namespace

std::uint32_t UsableProcessorCount()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
    std::uint32_t count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return count;
}

std::uint32_t SiblingProcessCount()
{
    wchar_t own[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 1;
    const wchar_t* ownName = FileNamePart(own);
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 1;
    // The parent first, then the processes it started under this program's name.
    const DWORD self = GetCurrentProcessId();
    DWORD parent = 0;
    bool found = false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
         more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == self) {
            parent = entry.th32ParentProcessID;
            found = true;
        }
    }
    std::uint32_t count = 0;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); found && more;
         more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == parent && lstrcmpiW(FileNamePart(entry.szExeFile), ownName) == 0)
            ++count;
    }
    ::CloseHandle(snapshot);
    return count > 0 ? count : 1;
}

}  // namespace velmidi::platform
