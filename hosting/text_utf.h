#pragma once
// UTF-8 <-> UTF-16 for the host: the plug-in speaks UTF-16, the terminal and
// the settings file UTF-8. Broken sequences become U+FFFD rather than failing.

#include <string>
#include <string_view>

namespace velmidi::host {

std::string ToUtf8(std::u16string_view text);
std::string ToUtf8(const char16_t* text);  // null gives ""
std::u16string ToUtf16(std::string_view text);

}  // namespace velmidi::host
