// Reading another process's executable path through psapi, which is looked up
// when it is needed and never linked, as not every system has it.

#include <cstdlib>

#include "common/text16.h"
#include "platform/win32/win32.h"
#include "platform/window_seam.h"

namespace velmidi::platform {

using GetModuleFileNameExFn = DWORD(WINAPI*)(HANDLE process, HMODULE module, LPWSTR path, DWORD units);

// The function pointer is valid only while this reference to psapi is held, so the two are stored
// and released together.
struct ImageQuery {
    HMODULE psapi;
    GetModuleFileNameExFn getModuleFileNameEx;
};

ImageQuery* LoadImageQuery()
{
    if (seam::WindowSeamActive() && seam::FakeImageQueryMissing()) return nullptr;
    HMODULE psapi = LoadLibraryW(L"psapi.dll");
    if (psapi == nullptr) return nullptr;
    auto entry = reinterpret_cast<GetModuleFileNameExFn>(
        reinterpret_cast<void*>(GetProcAddress(psapi, "GetModuleFileNameExW")));
    // A missing entry point skips the allocation, so the one null check below covers both failures
    // and gives the library reference back in either case.
    auto* query = entry == nullptr ? nullptr : static_cast<ImageQuery*>(std::malloc(sizeof(ImageQuery)));
    if (query == nullptr) {
        FreeLibrary(psapi);
        return nullptr;
    }
    query->psapi = psapi;
    query->getModuleFileNameEx = entry;
    return query;
}

void FreeImageQuery(ImageQuery* query)
{
    if (query == nullptr) return;
    FreeLibrary(query->psapi);
    std::free(query);
}

// Returns the path's length in UTF-16 units without the terminator, or 0 on failure; units is the
// buffer's whole capacity.
std::uint32_t QueryProcessImage(ImageQuery* query, Handle process, char16_t* buffer, std::uint32_t units)
{
    if (query == nullptr || process == nullptr || buffer == nullptr || units == 0) return 0;
    buffer[0] = 0;
    if (seam::WindowSeamActive()) {
        const char16_t* image = seam::FakeProcessImage(seam::FakeProcessOf(process));
        if (image == nullptr) return 0;
        common::U16CopyCut(buffer, units, image);
        // Measured on the buffer rather than on image, so the result counts what was stored even
        // if the copy was cut short.
        return static_cast<std::uint32_t>(common::U16Length(buffer));
    }
    // A null module asks for the executable the process was started from, not one of its
    // libraries.
    return query->getModuleFileNameEx(win32::Native(process), nullptr, win32::Wide(buffer), units);
}

}  // namespace velmidi::platform
