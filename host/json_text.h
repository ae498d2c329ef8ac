#pragma once
// The pieces of inspect's JSON: strings escaped for it, and times that may be none.

#include <cstdint>
#include <string>

namespace velmidi::host {

// text as a JSON string, quotes and control characters escaped; the bytes
// are given as they are, so they must be UTF-8 already.
std::string JsonString(const std::string& text);
// ms, or null for kNoNoteMs.
std::string JsonTime(std::uint32_t ms);

}  // namespace velmidi::host
