#pragma once
// The one decoder operation both decoders share: it ignores its arguments.

#include <cstdint>

namespace velmidi::renderer {

std::int32_t DecoderReserved(void* arg1, void* arg2) noexcept;  // always 0

}  // namespace velmidi::renderer
