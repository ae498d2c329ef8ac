// The settings store the host gives the plug-in: INI parsing, the layers
// above and below the file, and IMoxConfig's bounded string reads.
#include <gtest/gtest.h>

#include <fstream>

#include "hosting/exit_codes.h"
#include "hosting/ini_file.h"
#include "hosting/settings_store.h"
#include "hosting/text_utf.h"
#include "support/scratch_folder.h"

namespace velmidi::host {
namespace {

using testing::ScratchFolder;

TEST(HostIniFile, ParsesSectionsKeysAndValuesTrimmed)
{
    // The text mixes both comment signs, a blank line, spaces around a key and its value, and a
    // carriage return before the line feed. "TimidiCPPath=/a b/c=d" must split at its first equals
    // sign only, and "X=" is a valid entry with an empty value.
    const IniFile file = ParseIni(
        "; comment\n# another\n\n[General]\n  SkipSilence = 1 \r\nTimidiCPPath=/a b/c=d\n"
        "[Other]\nX=\n",
        "test");
    ASSERT_EQ(file.sections.size(), 2u);
    EXPECT_EQ(file.sections[0].name, "General");
    ASSERT_EQ(file.sections[0].entries.size(), 2u);
    EXPECT_EQ(file.sections[0].entries[0], (std::pair<std::string, std::string>("SkipSilence", "1")));
    EXPECT_EQ(file.sections[0].entries[1].second, "/a b/c=d");
    EXPECT_EQ(file.sections[1].entries[0].second, "");
    // Writing the parsed file out and parsing it again must give the same entries in the same
    // order.
    EXPECT_EQ(ParseIni(FormatIni(file), "again").sections[0].entries, file.sections[0].entries);
}

TEST(HostIniFile, DamageNamesItsLine)
{
    struct Case {
        const char* name;
        const char* text;
        const char* where;
    };
    const Case cases[] = {
        {"no equals sign", "[General]\n\nSkipSilence\n", "test:3:"},
        {"empty key", "[General]\n=1\n", "test:2:"},
        {"before any section", "A=1\n", "test:1:"},
        {"unclosed header", "[General\n", "test:1:"},
        {"empty header", "[]\n", "test:1:"},
        {"duplicate key", "[General]\nA=1\n[General]\nA=2\n", "test:4:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ParseIni(c.text, "test");
            // Reached only if ParseIni did not throw. It records the failure without leaving the
            // loop, so the remaining rows still run.
            ADD_FAILURE() << "accepted";
        } catch (const HostError& e) {
            EXPECT_EQ(e.Code(), ExitCode::SettingsFailed);
            // rfind from position 0 matches only at the start, so the message must begin with the
            // source name and line.
            EXPECT_EQ(std::string(e.what()).rfind(c.where, 0), 0u) << e.what();
        }
    }
}

TEST(HostSettingsStore, OverridesBeatTheFileWhichBeatsFallbacks)
{
    ScratchFolder folder;
    const auto path = folder.Path() / "velmidi" / "settings.ini";
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // store is built from the path.
    std::ofstream(path) << "[General]\nSampleRate=48000\nSkipSilence=1\n";
    SettingsStore store(path);
    store.SetFallback("TimidiCPPath", "/beside/TimidiS4.exe");
    store.SetFallback("SampleRate", "44100");
    store.Override("SkipSilence", "0");
    // SampleRate is 48000 in the file and 44100 as a fallback, so the file wins. SkipSilence is 1
    // in the file and 0 as an override, so the override wins; the default of 7 matches neither.
    // MultiportMode is in no layer yet, so the caller's -1 comes back.
    EXPECT_EQ(store.GetInt(u"General", u"SampleRate", 0), 48000);
    EXPECT_EQ(store.GetInt(u"General", u"SkipSilence", 7), 0);
    EXPECT_EQ(store.GetInt(u"General", u"MultiportMode", -1), -1);
    EXPECT_EQ(store.Lookup("TimidiCPPath"),
              std::make_pair(std::optional<std::string>("/beside/TimidiS4.exe"), ValueSource::Fallback));
    // Only what is stored reaches the file.
    store.SetStr(u"General", u"MultiportMode", u"1");
    store.Save();
    const IniFile saved = ReadIniFile(path);
    ASSERT_EQ(saved.sections.size(), 1u);
    // The two keys from the file plus MultiportMode, which is added at the end; the fallback for
    // TimidiCPPath is not written.
    EXPECT_EQ(saved.sections[0].entries.size(), 3u);
    EXPECT_EQ(saved.sections[0].entries[2], (std::pair<std::string, std::string>("MultiportMode", "1")));
    // settings.ini must be the folder's only entry, so saving may leave no helper file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
}

TEST(HostSettingsStore, GetStrCutsToTheBufferAndReportsTheFullLength)
{
    ScratchFolder folder;
    SettingsStore store(folder.Path() / "settings.ini");  // no file yet: an empty store
    store.SetStr(u"General", u"TimidiCPPath", u"/opt/\U0001F3B5/TimidiS4.exe");
    char16_t buffer[8];
    // Filled with a marker so that the terminating zero has to come from GetStr and not from a
    // buffer that happened to hold zeros.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // 20 units of text: "/opt/" 5, a surrogate pair 2, "/TimidiS4.exe" 13.
    EXPECT_EQ(store.GetStr(u"General", u"TimidiCPPath", buffer, 14, u""), 42u);
    EXPECT_EQ(std::u16string(buffer), u"/opt/");  // 6 units would split the pair: 5 are kept
    // The default is measured the same way: (3 + 1) * 2 = 8.
    EXPECT_EQ(store.GetStr(u"General", u"Missing", buffer, sizeof buffer, u"abc"), 8u);
    EXPECT_EQ(std::u16string(buffer), u"abc");
    // Two bytes have room for the terminator alone, yet the full length is still reported.
    EXPECT_EQ(store.GetStr(u"General", u"Missing", buffer, 2, u"abc"), 8u);
    EXPECT_EQ(buffer[0], u'\0');
}

TEST(HostSettingsStore, NumbersThatDoNotParseGiveTheDefault)
{
    ScratchFolder folder;
    SettingsStore store(folder.Path() / "settings.ini");
    // The whole text must be a number: "12x" gives the default, not 12. 4294967296 is 2^32, which
    // a 32-bit integer would lose.
    const std::pair<const char16_t*, std::int64_t> cases[] = {
        {u"12x", -1}, {u"", -1}, {u"+5", 5}, {u"-48000", -48000}, {u"4294967296", 4294967296}};
    for (const auto& [text, want] : cases) {
        store.SetStr(u"General", u"N", text);
        EXPECT_EQ(store.GetInt(u"General", u"N", -1), want) << ToUtf8(text);
    }
    store.SetInt(u"General", u"N", -7);
    EXPECT_EQ(store.GetInt(u"General", u"N", 0), -7);
    std::uint8_t bytes[4] = {1, 2, 3, 4};
    store.SetBin(u"General", u"B", bytes, 3);
    std::uint8_t back[4] = {9, 9, 9, 9};
    // Three bytes were stored, so 3 is returned, and the rest of the larger buffer is zeroed: the
    // last 9 becomes 0.
    EXPECT_EQ(store.GetBin(u"General", u"B", back, 4), 3);
    EXPECT_EQ(std::vector<std::uint8_t>(back, back + 4), (std::vector<std::uint8_t>{1, 2, 3, 0}));
}

TEST(HostTextUtf, RoundTripsAndReplacesBrokenSequences)
{
    // The note sign lies beyond U+FFFF, so it takes four bytes in UTF-8 and a surrogate pair in
    // UTF-16, next to characters that need one unit each.
    EXPECT_EQ(ToUtf16("複数ポート \xF0\x9F\x8E\xB5"), u"複数ポート \U0001F3B5");
    EXPECT_EQ(ToUtf8(u"複数ポート \U0001F3B5"), "複数ポート \xF0\x9F\x8E\xB5");
    EXPECT_EQ(ToUtf16("a\xC3"), u"a\uFFFD");                                 // cut short
    // Each of the two bad bytes gets its own replacement character.
    EXPECT_EQ(ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");                         // overlong
    EXPECT_EQ(ToUtf8(std::u16string(1, char16_t{0xD800})), "\xEF\xBF\xBD");  // lone surrogate
}

}  // namespace
}  // namespace velmidi::host
