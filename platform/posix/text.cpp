// Text on POSIX: the system code page is UTF-8, paths are compared exactly.
// Invalid input (a bad UTF-8 sequence, an unpaired surrogate) becomes U+FFFD in
// the public conversions, as the Windows conversions do without their
// error flag; names and paths use the strict forms, which fail instead.

#include <cstdlib>

#include "common/text16.h"
#include "platform/posix/object.h"

namespace velmidi::platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kInvalid = 0xFFFFFFFFu;

bool InRange(unsigned char byte, unsigned char low, unsigned char high)
{
    return byte >= low && byte <= high;
}

// One code point from zero-terminated UTF-8; returns the bytes it took (at
// least 1) and sets cp to kInvalid for an ill-formed sequence, which then
// takes its maximal valid prefix, so the terminator is never passed over.
int DecodeUtf8(const unsigned char* s, char32_t* cp)
{
    unsigned char lead = s[0];
    if (lead < 0x80) {
        *cp = lead;
        return 1;
    }
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (InRange(lead, 0xC2, 0xDF)) {
        length = 2;
    } else if (InRange(lead, 0xE0, 0xEF)) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (InRange(lead, 0xF0, 0xF4)) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
    } else {
        *cp = kInvalid;
        return 1;
    }
    char32_t value = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        unsigned char next = s[i];
        if (!InRange(next, i == 1 ? low : 0x80, i == 1 ? high : 0xBF)) {
            *cp = kInvalid;
            return i;
        }
        value = (value << 6) | (next & 0x3F);
    }
    *cp = value;
    return length;
}

// One code point from zero-terminated UTF-16; kInvalid for an unpaired surrogate.
int DecodeUtf16(const char16_t* s, char32_t* cp)
{
    char32_t unit = s[0];
    if (unit < 0xD800 || unit > 0xDFFF) {
        *cp = unit;
        return 1;
    }
    char32_t next = s[1];
    if (unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
        *cp = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
        return 2;
    }
    *cp = kInvalid;
    return 1;
}

int EncodeUtf8(char32_t cp, char* out)
{
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// Both conversions share one shape: whole characters, the terminator
// included, never past the buffer. Returns the units written with the
// terminator; 0 when it did not fit, or (strict) when the text is invalid.
std::size_t Utf8ToWide(const char* text, char16_t* out, std::size_t outUnits, bool strict)
{
    auto s = reinterpret_cast<const unsigned char*>(text);
    std::size_t n = 0;
    for (;;) {
        char32_t cp;
        s += DecodeUtf8(s, &cp);
        if (cp == kInvalid) {
            if (strict) return 0;
            cp = kReplacement;
        }
        std::size_t units = cp > 0xFFFF ? 2 : 1;
        if (n + units > outUnits) return 0;
        if (units == 2) {
            out[n++] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out[n++] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out[n++] = static_cast<char16_t>(cp);
        }
        if (cp == 0) return n;
    }
}

std::size_t WideToUtf8(const char16_t* text, char* out, std::size_t outBytes, bool strict)
{
    std::size_t n = 0;
    for (;;) {
        char32_t cp;
        text += DecodeUtf16(text, &cp);
        if (cp == kInvalid) {
            if (strict) return 0;
            cp = kReplacement;
        }
        char bytes[4];
        std::size_t length = static_cast<std::size_t>(EncodeUtf8(cp, bytes));
        if (n + length > outBytes) return 0;
        for (std::size_t i = 0; i < length; ++i) out[n++] = bytes[i];
        if (cp == 0) return n;
    }
}

}  // namespace

char16_t PathSeparator()
{
    return u'/';
}

bool PathEqual(const char16_t* a, const char16_t* b)
{
    return common::U16Equal(a, b);
}

int AnsiToWide(const char* text, char16_t* out, int outUnits)
{
    if (text == nullptr || out == nullptr || outUnits <= 0) return 0;
    return static_cast<int>(Utf8ToWide(text, out, static_cast<std::size_t>(outUnits), false));
}

int WideToAnsi(const char16_t* text, char* out, int outBytes)
{
    if (text == nullptr || out == nullptr || outBytes <= 0) return 0;
    return static_cast<int>(WideToUtf8(text, out, static_cast<std::size_t>(outBytes), false));
}

namespace posix {

bool WideToUtf8Strict(const char16_t* text, char* out, std::size_t outBytes)
{
    return text != nullptr && out != nullptr && WideToUtf8(text, out, outBytes, true) != 0;
}

bool Utf8ToWideStrict(const char* text, char16_t* out, std::size_t outUnits)
{
    return text != nullptr && out != nullptr && Utf8ToWide(text, out, outUnits, true) != 0;
}

char* WideToUtf8Alloc(const char16_t* text)
{
    if (text == nullptr) return nullptr;
    // A UTF-16 unit never takes more than 3 bytes (a pair takes 4 for 2 units).
    std::size_t bytes = common::U16Length(text) * 3 + 1;
    auto out = static_cast<char*>(std::malloc(bytes));
    if (out != nullptr && !WideToUtf8Strict(text, out, bytes)) {
        std::free(out);
        out = nullptr;
    }
    return out;
}

}  // namespace posix
}  // namespace velmidi::platform
