#pragma once
// While the window seam is on, the processes behind its fake windows are
// "opened" as tagged handle values that no kernel handle can have (kernel
// handles are multiples of four), so CloseHandle and QueryProcessImage can
// tell them apart from real ones without asking the seam.

#include <cstdint>

#include "platform/platform.h"

namespace velmidi::platform::win32 {

inline constexpr std::uintptr_t kFakeProcessTag = 1;

inline Handle FakeProcessHandle(std::uint32_t processId)
{
    return reinterpret_cast<Handle>((static_cast<std::uintptr_t>(processId) << 2) | kFakeProcessTag);
}

inline bool IsFakeProcess(Handle handle)
{
    return (reinterpret_cast<std::uintptr_t>(handle) & 3) == kFakeProcessTag;
}

inline std::uint32_t FakeProcessId(Handle handle)
{
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle) >> 2);
}

}  // namespace velmidi::platform::win32
