// The writer's growable output buffer: one allocation that grows by half its
// size plus what is pending, so a file costs a logarithmic number of reallocs.
#include <cstdlib>
#include <cstring>

#include "common/heap.h"
#include "split/split.h"

namespace velmidi::split {

bool SmfBufferInit(SmfByteBuffer& buffer)
{
    buffer = SmfByteBuffer{};
    buffer.data = static_cast<std::uint8_t*>(common::HeapAllocate(kSmfBufferStart));
    if (buffer.data == nullptr) {
        buffer.failed = true;
        return false;
    }
    buffer.capacity = kSmfBufferStart;
    return true;
}

void SmfBufferFree(SmfByteBuffer& buffer)
{
    std::free(buffer.data);
    buffer = SmfByteBuffer{};
}

void SmfBufferAppend(SmfByteBuffer& buffer, const void* bytes, std::uint64_t n)
{
    if (buffer.failed) return;
    if (buffer.length + n >= buffer.capacity) {
        const std::uint64_t capacity = buffer.capacity * 3 / 2 + n;
        void* grown = common::HeapReallocate(buffer.data, capacity);
        if (grown == nullptr) {
            // The old block stays valid and owned; the file is not written.
            buffer.failed = true;
            return;
        }
        buffer.data = static_cast<std::uint8_t*>(grown);
        buffer.capacity = capacity;
    }
    std::memcpy(buffer.data + buffer.length, bytes, n);
    buffer.length += n;
}

std::uint32_t AppendVarLen(SmfByteBuffer& buffer, std::uint32_t value)
{
    // Groups of 7 bits, most significant first; the quantity holds 28 bits.
    std::uint8_t bytes[4];
    std::uint32_t n = 1;
    bytes[3] = value & 0x7F;
    for (value >>= 7; value != 0 && n < 4; value >>= 7) {
        bytes[3 - n] = static_cast<std::uint8_t>((value & 0x7F) | 0x80);
        ++n;
    }
    SmfBufferAppend(buffer, bytes + 4 - n, n);
    return n;
}

}  // namespace velmidi::split
