#pragma once
// The reference count of an object whose last Release does not delete it
// (a host's own objects, a test's stand-ins), read through AddRef and Release.

#include <cstdint>

#include "mox/mox.h"

namespace velmidi::testing {

inline std::uint32_t RefCount(mox::IUnknown& object)
{
    object.AddRef();
    return object.Release();
}

}  // namespace velmidi::testing
