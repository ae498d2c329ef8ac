// UTF-16 text shown in test messages.
#include "support/printable.h"

#include <cstdio>

namespace velmidi::testing {

std::string Printable(const std::u16string& text)
{
    std::string printable;
    for (const char16_t unit : text) {
        if (unit >= 0x20 && unit < 0x7F) {
            printable.push_back(static_cast<char>(unit));
        } else {
            // Six characters and the terminator fit in 8. A surrogate pair gives two escapes, one
            // per unit.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(unit));
            printable += escaped;
        }
    }
    return printable;
}

}  // namespace velmidi::testing
