// Link names, object names, renderer kinds and command lines.
#include <gtest/gtest.h>

#include <string>

#include "common/text16.h"
#include "platform/platform.h"
#include "renderer/renderer.h"
#include "support/printable.h"

namespace velmidi::renderer {
namespace {

using testing::Printable;

// The result has eight digits, padded with zeros, so 42 becomes 0000002a. The ninth unit holds the
// terminator.
std::u16string Hex8(std::uint32_t value)
{
    char16_t text[9] = {};
    common::Text16Builder(text, 9).AppendHex(value, 8);
    return text;
}

// Each digit shifts the value up by four bits: "2a" gives 2, then 2 * 16 + 10 = 42. Only 0-9 and
// lowercase a-f are converted correctly, and sixteen digits just fill the 64-bit result.
std::uint64_t ParseHex(const std::u16string& digits)
{
    std::uint64_t value = 0;
    for (char16_t c : digits) value = value * 16 + (c <= u'9' ? c - u'0' : c - u'a' + 10);
    return value;
}

// The name is 40 units long: the 8 of the prefix, 8 digits of process id, 8 of thread id and 16 of
// the performance counter. The counter is read inside FormatLinkName, so its exact value is
// unknown here; readings taken before and after the call bound it instead.
TEST(LinkName, HoldsProcessThreadAndCounterInLowercaseHex)
{
    const std::uint64_t before = platform::PerfCounter();
    char16_t name[kLinkNameUnits];
    FormatLinkName(name, kLinkNameUnits);
    const std::uint64_t after = platform::PerfCounter();

    const std::u16string text = name;
    // This has to stop the test on failure, because substr throws when its start lies beyond the
    // end of a shorter name.
    ASSERT_EQ(text.size(), 40u);
    EXPECT_EQ(text.substr(0, 8), u"velmidi_");
    EXPECT_EQ(text.substr(8, 8), Hex8(platform::CurrentProcessId()));
    EXPECT_EQ(text.substr(16, 8), Hex8(platform::CurrentThreadId()));
    // The search starts after the prefix, which holds letters that are not hex digits.
    EXPECT_EQ(text.substr(8).find_first_not_of(u"0123456789abcdef"), std::u16string::npos) << Printable(text);
    const std::uint64_t counter = ParseHex(text.substr(24, 16));
    EXPECT_GE(counter, before);
    EXPECT_LE(counter, after);
}

// Both names share the prefix, process id and thread id, so only the counter can tell them apart.
// Two calls in a row must therefore see different counter values.
TEST(LinkName, TwoLinksOfOneThreadDiffer)
{
    char16_t first[kLinkNameUnits];
    char16_t second[kLinkNameUnits];
    FormatLinkName(first, kLinkNameUnits);
    FormatLinkName(second, kLinkNameUnits);
    EXPECT_NE(std::u16string(first), std::u16string(second));
}

// Prefix and link name are joined with nothing between them. The expected names are spelled out
// rather than built from the constants, so a change to a prefix fails here; a renderer opening the
// objects by name depends on them.
TEST(ObjectName, IsThePrefixFollowedByTheLinkName)
{
    struct Case {
        const char* name;
        const char16_t* prefix;
        const char16_t* want;
    };
    const Case cases[] = {
        {"answer event", kAnswerEventPrefix, u"TimidiCP_Openvelmidi_0000002a"},
        {"request event", kRequestEventPrefix, u"TimidiCP_Closevelmidi_0000002a"},
        {"mapping", kMappingPrefix, u"TimidiCP_Memoryvelmidi_0000002a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char16_t name[kPathUnits];
        FormatObjectName(name, kPathUnits, c.prefix, u"velmidi_0000002a");
        EXPECT_EQ(std::u16string(name), c.want) << Printable(name);
    }
}

// Paths are written with '/' and take the platform's separator.
std::u16string NativePath(const char16_t* path)
{
    std::u16string text = path;
    // Where the separator is already '/' this changes nothing; on Windows the same table tests
    // backslash paths.
    for (char16_t& c : text)
        if (c == u'/') c = platform::PathSeparator();
    return text;
}

// The part after the last separator must match as a whole, ignoring case. Whatever does not match
// counts as TimidiCP, including an empty path and a bare file name, since without a separator
// there is no part to compare.
TEST(RendererKind, IsTimidiS4OnlyForThatFileNameAfterTheLastSeparator)
{
    struct Case {
        const char* name;
        const char16_t* path;
        RendererKind want;
    };
    const Case cases[] = {
        {"exact name", u"/opt/timidi/TimidiS4.exe", RendererKind::TimidiS4},
        {"upper case", u"/opt/timidi/TIMIDIS4.EXE", RendererKind::TimidiS4},
        {"mixed case", u"/opt/timidi/tImIdIs4.ExE", RendererKind::TimidiS4},
        {"name at the root", u"/TimidiS4.exe", RendererKind::TimidiS4},
        {"the other renderer", u"/opt/timidi/TimidiCP.exe", RendererKind::TimidiCP},
        {"name only begins so", u"/opt/timidi/TimidiS4.exe.old", RendererKind::TimidiCP},
        {"name only ends so", u"/opt/timidi/OldTimidiS4.exe", RendererKind::TimidiCP},
        {"bare name without separator", u"TimidiS4.exe", RendererKind::TimidiCP},
        {"folder of that name", u"/opt/TimidiS4.exe/TimidiCP.exe", RendererKind::TimidiCP},
        {"path ends in a separator", u"/opt/timidi/", RendererKind::TimidiCP},
        {"empty path", u"", RendererKind::TimidiCP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RendererKindOf(NativePath(c.path).c_str()), c.want);
    }
}

// The order is renderer, song, an empty argument, the plug-in's process id in decimal and the link
// name. The /c switch for TimidiS4 goes unquoted between renderer and song. An empty song path
// still yields a pair of quotes, so the later arguments keep their places.
TEST(CommandLine, QuotesEveryArgumentAndAddsSlashCForTimidiS4)
{
    struct Case {
        const char* name;
        RendererKind kind;
        const char16_t* renderer;
        const char16_t* song;
        std::uint32_t processId;
        const char16_t* want;
    };
    const Case cases[] = {
        {"TimidiS4", RendererKind::TimidiS4, u"C:\\Timidi95\\TimidiS4.exe", u"C:\\Music\\a b.mid", 4660,
         u"\"C:\\Timidi95\\TimidiS4.exe\" /c \"C:\\Music\\a b.mid\" \"\" \"4660\" \"velmidi_link\""},
        {"TimidiCP", RendererKind::TimidiCP, u"/opt/Timidi95/TimidiCP.exe", u"/tmp/song.mid", 7,
         u"\"/opt/Timidi95/TimidiCP.exe\" \"/tmp/song.mid\" \"\" \"7\" \"velmidi_link\""},
        {"empty song path", RendererKind::TimidiCP, u"TimidiCP.exe", u"", 123456,
         u"\"TimidiCP.exe\" \"\" \"\" \"123456\" \"velmidi_link\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char16_t line[kCommandLineUnits];
        FormatCommandLine(line, kCommandLineUnits, c.kind, c.renderer, c.song, c.processId, u"velmidi_link");
        EXPECT_EQ(std::u16string(line), c.want) << Printable(line);
    }
}

TEST(CommandLine, IsCutToItsBufferAndStaysTerminated)
{
    // The path alone is longer than the buffer, so the cut falls inside the first argument and the
    // rest of the line is lost.
    std::u16string longPath(2000, u'a');
    char16_t line[kCommandLineUnits];
    FormatCommandLine(line, kCommandLineUnits, RendererKind::TimidiCP, longPath.c_str(), u"/s.mid", 1, u"n");
    // The buffer was not initialised, so a length of exactly one less than its size shows that the
    // formatter filled it and wrote the terminator in the last unit.
    EXPECT_EQ(common::U16Length(line), kCommandLineUnits - 1);
}

}  // namespace
}  // namespace velmidi::renderer
