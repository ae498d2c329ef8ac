// JSON strings and times for inspect.
#include "host/json_text.h"

#include <cstdio>

#include "mox/velmidi.h"

namespace velmidi::host {

// Builds JSON strings and times; bytes other than quotes, backslashes and control characters pass
// through unchanged.
std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string JsonTime(std::uint32_t ms)
{
    return ms == mox::kNoNoteMs ? "null" : std::to_string(ms);
}

}  // namespace velmidi::host
