// The empty fallback store's two reads that touch a caller's buffer.
#include "plugin/null_config.h"

#include <cstring>

#include "common/text16.h"

namespace velmidi::plugin {

// With def u"abc" the result is (3 + 1) * 2 = 8 even when buffer is null, so a caller can ask for
// the size first.
std::uint32_t ZuMoxNullConfig::GetStr(const char16_t*, const char16_t*, char16_t* buffer,
                                      std::uint32_t sizeBytes, const char16_t* def) noexcept
{
    const char16_t* text = def == nullptr ? u"" : def;
    // An odd last byte is dropped: 7 bytes count as 3 units. Under 2 bytes not even a terminator
    // fits, so nothing is written.
    if (buffer != nullptr && sizeBytes >= sizeof(char16_t)) common::U16CopyCut(buffer, sizeBytes / 2, text);
    return static_cast<std::uint32_t>((common::U16Length(text) + 1) * 2);
}

std::int32_t ZuMoxNullConfig::GetBin(const char16_t*, const char16_t*, void* buffer,
                                     std::uint32_t sizeBytes) noexcept
{
    if (buffer != nullptr) std::memset(buffer, 0, sizeBytes);
    return 0;
}

}  // namespace velmidi::plugin
