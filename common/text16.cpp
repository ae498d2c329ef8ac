// Bounded UTF-16 helpers shared by the plug-in's subsystems.
#include "common/text16.h"

namespace velmidi::common {

namespace {
// Only A to Z move, by 32: 'A' (65) becomes 'a' (97). Accented and non-Latin letters come back
// unchanged, so the result does not depend on a locale.
char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }
}  // namespace

std::size_t U16Length(const char16_t* text)
{
    std::size_t n = 0;
    if (text != nullptr)
        while (text[n] != 0) ++n;
    return n;
}

void U16CopyCut(char16_t* dst, std::size_t dstUnits, const char16_t* src)
{
    if (dst == nullptr || dstUnits == 0) return;
    std::size_t n = 0;
    // The n + 1 keeps one unit back for the terminator: with dstUnits 4 and "abcdef", "abc" is
    // copied and dst[3] gets the zero. A null src leaves an empty string.
    if (src != nullptr)
        for (; n + 1 < dstUnits && src[n] != 0; ++n) dst[n] = src[n];
    dst[n] = 0;
}

bool U16Equal(const char16_t* a, const char16_t* b)
{
    // Two nulls are equal, but null and an empty string are not.
    if (a == nullptr || b == nullptr) return a == b;
    // If b is the shorter text, its zero differs from *a and ends the loop, so neither text is
    // read past its terminator.
    for (; *a != 0 && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

bool U16EqualNoCase(const char16_t* a, const char16_t* b)
{
    if (a == nullptr || b == nullptr) return a == b;
    for (; *a != 0 && FoldAscii(*a) == FoldAscii(*b); ++a, ++b) {
    }
    return FoldAscii(*a) == FoldAscii(*b);
}

bool U16Contains(const char16_t* text, const char16_t* part)
{
    if (text == nullptr || part == nullptr) return false;
    // Needed for an empty text, which the loop below would not enter.
    if (*part == 0) return true;
    for (; *text != 0; ++text) {
        std::size_t i = 0;
        while (part[i] != 0 && text[i] == part[i]) ++i;
        if (part[i] == 0) return true;
    }
    return false;
}

const char16_t* U16FindLast(const char16_t* text, char16_t unit)
{
    const char16_t* found = nullptr;
    if (text != nullptr)
        for (; *text != 0; ++text)
            if (*text == unit) found = text;
    // Looking for unit 0 gives null, since the loop ends before it tests the terminator.
    return found;
}

void U16ToLowerAscii(char16_t* text)
{
    if (text == nullptr) return;
    for (; *text != 0; ++text) *text = FoldAscii(*text);
}

Text16Builder::Text16Builder(char16_t* buffer, std::size_t units) : buffer_(buffer), units_(units)
{
    if (buffer_ != nullptr && units_ != 0) {
        // Appending goes on behind the text already there, so a fresh buffer needs a zero in its
        // first unit.
        length_ = U16Length(buffer_);
        if (length_ >= units_) {
            length_ = units_ - 1;
            buffer_[length_] = 0;
        }
    }
}

Text16Builder& Text16Builder::Append(char16_t unit)
{
    // With units 4 and length 3 the last free unit belongs to the terminator, so the append is
    // refused. The cut mark then stays set.
    if (buffer_ == nullptr || units_ == 0 || length_ + 1 >= units_) {
        cut_ = true;
        return *this;
    }
    buffer_[length_++] = unit;
    buffer_[length_] = 0;
    return *this;
}

Text16Builder& Text16Builder::Append(const char16_t* text)
{
    if (text != nullptr)
        for (; *text != 0; ++text) Append(*text);
    return *this;
}

Text16Builder& Text16Builder::AppendHex(std::uint32_t value, int digits)
{
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    // The highest digit goes first: 0x1f with 4 digits gives "001f", while 0x123 with 2 digits
    // keeps only "23". More than 8 digits would shift a 32-bit value too far.
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) Append(kDigits[(value >> shift) & 0xF]);
    return *this;
}

Text16Builder& Text16Builder::AppendDecimal(std::int64_t value)
{
    char16_t digits[24];
    int n = 0;
    // Negating as unsigned also works for the smallest int64, whose magnitude, 2^63, has no
    // positive int64.
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    // The body runs once even for 0, which gives "0". Digits come out lowest first and are
    // appended from the back.
    do {
        digits[n++] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) Append(u'-');
    while (n > 0) Append(digits[--n]);
    return *this;
}

}  // namespace velmidi::common
