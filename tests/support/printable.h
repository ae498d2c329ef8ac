#pragma once
// UTF-16 text for test messages.

#include <string>

namespace velmidi::testing {

// ASCII as is, everything else as \uXXXX.
std::string Printable(const std::u16string& text);

}  // namespace velmidi::testing
