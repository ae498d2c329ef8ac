// The code page is UTF-8 on POSIX: conversions round-trip every character,
// stay inside their buffers, keep characters whole and replace bad input.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/platform.h"

namespace velmidi::platform {
namespace {

TEST(TextPosixTest, RoundTripsAsciiAndNonAscii)
{
    struct Case {
        const char* name;
        const char* utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"empty", "", u""},
        {"ascii", "C:/songs/a b.mid", u"C:/songs/a b.mid"},
        {"two-byte", "caf\xc3\xa9", u"caf\u00e9"},
        {"three-byte", "\xe6\x97\xa5\xe6\x9c\xac", u"\u65e5\u672c"},
        {"surrogate pair", "\xf0\x9d\x84\x9e!", u"\U0001D11E!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char16_t wide[64];
        int units = AnsiToWide(c.utf8, wide, 64);
        // The returned count includes the terminator. In the surrogate pair case the text is three
        // units, two for the pair and one for "!", so 4 is expected; the way back gives five bytes
        // plus one, 6.
        ASSERT_EQ(units, static_cast<int>(c.utf16.size() + 1));
        EXPECT_EQ(std::u16string(wide), c.utf16);
        char narrow[64];
        int bytes = WideToAnsi(wide, narrow, 64);
        ASSERT_EQ(bytes, static_cast<int>(std::strlen(c.utf8) + 1));
        EXPECT_STREQ(narrow, c.utf8);
    }
}

TEST(TextPosixTest, ConversionsStayInsideTheirBuffersAndKeepCharactersWhole)
{
    struct Case {
        const char* name;
        const char16_t* text;
        int outBytes;
        int want;            // bytes with terminator, 0 when it does not fit
        const char* prefix;  // what is in the buffer afterwards
    };
    const Case cases[] = {
        {"fits exactly", u"ab\u00e9", 5, 5, "ab\xc3\xa9"},
        {"no room for terminator", u"ab\u00e9", 4, 0, "ab\xc3\xa9"},
        {"two-byte character cut", u"ab\u00e9", 3, 0, "ab"},
        {"three-byte character cut", u"a\u65e5", 3, 0, "a"},
        {"pair cut", u"a\U0001D11E", 4, 0, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char out[16];
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(WideToAnsi(c.text, out, c.outBytes), c.want);
        std::size_t kept = std::strlen(c.prefix);
        // The length is given explicitly because a failed conversion leaves no terminator behind.
        EXPECT_EQ(std::string(out, kept), c.prefix);
        // After a success the check skips the terminator; after a failure it starts right behind
        // the prefix, so it also proves that no terminator was written.
        for (int i = static_cast<int>(kept) + (c.want != 0 ? 1 : 0); i < 16; ++i) EXPECT_EQ(out[i], '#') << i;
    }
}

TEST(TextPosixTest, WideBufferBoundsAndPairsStayWhole)
{
    char16_t out[8];
    for (char16_t& unit : out) unit = u'#';
    EXPECT_EQ(AnsiToWide("a\xf0\x9d\x84\x9e", out, 2), 0);  // the pair does not fit after 'a'
    EXPECT_EQ(out[0], u'a');
    // One unit was free after 'a', but half a pair must not be stored there.
    EXPECT_EQ(out[1], u'#');
    EXPECT_EQ(AnsiToWide("abc", out, 3), 0);  // no room for the terminator
    EXPECT_EQ(out[3], u'#');
    EXPECT_EQ(AnsiToWide("abc", out, 4), 4);
    // A buffer of size zero gives 0, not the size that would be needed.
    EXPECT_EQ(AnsiToWide("abc", out, 0), 0);
}

TEST(TextPosixTest, InvalidInputBecomesReplacementCharacter)
{
    char16_t wide[16];
    // The literal is split because "\xffb" would be read as one longer hex escape. The stray byte
    // and the cut-off lead byte each become one replacement, so four units and the terminator make
    // 5.
    ASSERT_EQ(AnsiToWide("a\xff"
                         "b\xc3",
                         wide, 16),
              5);
    EXPECT_EQ(std::u16string(wide), u"a\uFFFDb\uFFFD");
    // Each of the three bytes is replaced separately, giving 3 + 1 = 4 units.
    ASSERT_EQ(AnsiToWide("\xed\xa0\x80", wide, 16), 4);  // an encoded surrogate is not a character
    EXPECT_EQ(std::u16string(wide), u"\uFFFD\uFFFD\uFFFD");

    const char16_t lone[] = {u'x', 0xD800, u'y', 0};
    char narrow[16];
    // The lone surrogate becomes the three bytes of U+FFFD, so the total is 1 + 3 + 1 and the
    // terminator, 6.
    ASSERT_EQ(WideToAnsi(lone, narrow, 16), 6);
    EXPECT_STREQ(narrow, "x\xef\xbf\xbdy");
}

TEST(TextPosixTest, PathsAreExactAndSlashSeparated)
{
    EXPECT_EQ(PathSeparator(), u'/');
    EXPECT_TRUE(PathEqual(u"/tmp/a.mid", u"/tmp/a.mid"));
    EXPECT_FALSE(PathEqual(u"/tmp/a.mid", u"/tmp/A.mid"));
}

}  // namespace
}  // namespace velmidi::platform
