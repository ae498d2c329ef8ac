#pragma once
// Text in the system code page, as command lines and the plug-in's paths
// come, widened through the platform layer. Header-only, so that helper
// programs built without the test-support library can use it too.

#include <string>

#include "platform/platform.h"

namespace velmidi::testing {

// text widened; empty when the platform cannot convert it.
inline std::u16string FromCodePage(const std::string& text)
{
    std::u16string wide(text.size() * 2 + 2, u'\0');
    const int units = platform::AnsiToWide(text.c_str(), wide.data(), static_cast<int>(wide.size()));
    wide.resize(units > 0 ? static_cast<std::size_t>(units - 1) : 0);
    return wide;
}

}  // namespace velmidi::testing
