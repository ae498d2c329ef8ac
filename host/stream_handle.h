#pragma once
// A platform stream owned by the host: closed once, where it goes out of scope.

#include <memory>
#include <type_traits>

#include "platform/platform.h"

namespace velmidi::host {

struct CloseStream {
    void operator()(platform::Handle handle) const { platform::CloseHandle(handle); }
};
using StreamHandle = std::unique_ptr<std::remove_pointer_t<platform::Handle>, CloseStream>;

}  // namespace velmidi::host
