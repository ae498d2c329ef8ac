#pragma once
// Zero-terminated UTF-16 text in fixed buffers: the plug-in's paths, names and
// messages. Everything here is bounded by the buffer it is given and cuts
// rather than overflows.

#include <cstddef>
#include <cstdint>

namespace velmidi::common {

std::size_t U16Length(const char16_t* text);                    // units before the terminator
void U16CopyCut(char16_t* dst, std::size_t dstUnits, const char16_t* src);  // at most dstUnits - 1 units
bool U16Equal(const char16_t* a, const char16_t* b);            // exact
bool U16EqualNoCase(const char16_t* a, const char16_t* b);      // ASCII letters fold
bool U16Contains(const char16_t* text, const char16_t* part);   // exact
const char16_t* U16FindLast(const char16_t* text, char16_t unit);  // null when absent
void U16ToLowerAscii(char16_t* text);

// Appends to a zero-terminated buffer, cutting at units - 1 as a bounded
// printf would. Each call keeps the buffer terminated.
class Text16Builder {
public:
    Text16Builder(char16_t* buffer, std::size_t units);
    Text16Builder& Append(const char16_t* text);
    Text16Builder& Append(char16_t unit);
    Text16Builder& AppendHex(std::uint32_t value, int digits);  // lowercase, zero-padded
    Text16Builder& AppendDecimal(std::int64_t value);
    std::size_t Length() const { return length_; }
    bool Cut() const { return cut_; }                            // something did not fit

private:
    char16_t* buffer_;
    std::size_t units_;
    std::size_t length_ = 0;
    bool cut_ = false;
};

}  // namespace velmidi::common
