#pragma once
// Reading back what the per-port writer wrote: its bytes are big-endian SMF.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmidi::testing {

// The variable-length quantity at pos (at most 4 bytes); pos moves past it.
inline std::uint32_t ReadVlq(const std::vector<std::uint8_t>& file, std::size_t& pos)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4 && pos < file.size(); ++i) {
        const std::uint8_t b = file[pos++];
        value = value << 7 | (b & 0x7F);
        if ((b & 0x80) == 0) break;
    }
    return value;
}

}  // namespace velmidi::testing
