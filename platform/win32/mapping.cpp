// The renderer's shared memory: made by the renderer, opened and viewed whole
// by the plug-in.

#include <cstring>

#include "platform/win32/win32.h"

namespace velmidi::platform {

using win32::FromNative;
using win32::Native;
using win32::Wide;

Handle CreateMapping(const char16_t* name, std::uint32_t sizeBytes)
{
    if (name == nullptr || sizeBytes == 0) return nullptr;
    return FromNative(
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeBytes, Wide(name)));
}

// A section's size is fixed by its maker: the name is all it takes.
Handle OpenMapping(const char16_t* name, Handle /*creator*/)
{
    if (name == nullptr) return nullptr;
    return FromNative(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, Wide(name)));
}

// The size is what the view really spans (whole pages), so that offsets the
// other side hands over can be checked against it.
void* MapView(Handle mapping, std::size_t* sizeBytes)
{
    if (sizeBytes != nullptr) *sizeBytes = 0;
    if (mapping == nullptr) return nullptr;
    void* view = MapViewOfFile(Native(mapping), FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (view == nullptr) return nullptr;
    MEMORY_BASIC_INFORMATION region;
    std::memset(&region, 0, sizeof region);
    if (VirtualQuery(view, &region, sizeof region) == 0 || region.RegionSize == 0) {
        UnmapViewOfFile(view);
        return nullptr;
    }
    if (sizeBytes != nullptr) *sizeBytes = region.RegionSize;
    return view;
}

void UnmapView(void* view, std::size_t /*sizeBytes*/)
{
    if (view != nullptr) UnmapViewOfFile(view);
}

// A Windows name lives exactly as long as the last handle to its object.
void RemoveObjectName(const char16_t* /*name*/) {}

}  // namespace velmidi::platform
