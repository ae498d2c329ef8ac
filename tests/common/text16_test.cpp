// Bounded UTF-16 helpers: every write stays inside its buffer and cuts.
#include "common/text16.h"

#include <gtest/gtest.h>

#include <string>

namespace velmidi::common {
namespace {

// Checks the helpers on short literals whose cut results can be counted by hand. A capacity
// includes the terminator, so a buffer of 5 units keeps 4 characters. Str makes the checks compare
// contents instead of pointers.
std::u16string Str(const char16_t* s) { return std::u16string(s); }

TEST(Text16, CopyCutsAtBufferAndTerminates)
{
    char16_t buf[5];
    U16CopyCut(buf, 5, u"abcdefgh");
    EXPECT_EQ(Str(buf), u"abcd");
    // A null source must clear the abcd left by the copy before.
    U16CopyCut(buf, 5, nullptr);
    EXPECT_EQ(Str(buf), u"");
    U16CopyCut(buf, 1, u"x");
    EXPECT_EQ(buf[0], 0);
}

TEST(Text16, ComparisonsAndSearch)
{
    struct Case {
        const char16_t* a;
        const char16_t* b;
        bool equal;
        bool equalNoCase;
    };
    const Case cases[] = {
        {u"TimidiS4.exe", u"TimidiS4.exe", true, true},
        {u"timidis4.EXE", u"TimidiS4.exe", false, true},
        {u"TimidiS4.exe", u"TimidiS4.ex", false, false},
        {u"", u"", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(U16Equal(c.a, c.b), c.equal);
        EXPECT_EQ(U16EqualNoCase(c.a, c.b), c.equalNoCase);
    }
    EXPECT_TRUE(U16Contains(u"song.mid - TimidiS4", u"TimidiS4"));
    EXPECT_FALSE(U16Contains(u"song", u"songs"));
    const char16_t* path = u"a/b/c";
    EXPECT_EQ(U16FindLast(path, u'/'), path + 3);
    EXPECT_EQ(U16FindLast(path, u'\\'), nullptr);
}

TEST(Text16, BuilderFormatsAndCuts)
{
    char16_t buf[32] = u"velmidi_";
    // The builder continues after the text already in buf instead of starting over.
    Text16Builder b(buf, 32);
    // Hex is padded to 8 lower-case digits. Of the two hyphens, one is appended and the other is
    // the sign of -1234.
    b.AppendHex(0x1A2Bu, 8).Append(u'-').AppendDecimal(-1234).Append(u"!");
    EXPECT_EQ(Str(buf), u"velmidi_00001a2b--1234!");
    EXPECT_FALSE(b.Cut());

    char16_t small[6] = {};
    Text16Builder s(small, 6);
    s.Append(u"abcdefgh");
    EXPECT_TRUE(s.Cut());
    EXPECT_EQ(Str(small), u"abcde");
    EXPECT_EQ(s.Length(), 5u);
}

}  // namespace
}  // namespace velmidi::common
