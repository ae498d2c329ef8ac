// The settings table as the host receives it from the loaded module: one
// section, nine entries in order (the seven, then the two of loops), 76 bytes apart, with their exact texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "loaded_module_fixture.h"
#include "mox/mox.h"
#include "support/fake_host.h"
#include "support/printable.h"
#include "support/ref_count.h"

namespace velmidi::plugin {
namespace {

using testing::Printable;

// Building a string from a null pointer is undefined, so null gets a text of its own. That also
// keeps a missing text apart from an empty one when two are compared.
std::u16string TextOf(const char16_t* text)
{
    return text == nullptr ? u"<null>" : std::u16string(text);
}

// Help texts break lines with CR LF only.
bool OnlyCrLfBreaks(const std::u16string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Each half of a pair is checked from its own side: "a\r\nb" passes, while a lone "\n" and
        // a "\r" at the very end both fail. The end of the text is tested first, so the look ahead
        // stays inside it.
        if (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n')) return false;
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) return false;
    }
    return true;
}

class SettingsTableTest : public testing::LoadedModuleTest {
protected:
    void SetUp() override
    {
        LoadedModuleTest::SetUp();
        if (HasFatalFailure()) return;
        // The recorder keeps the addresses of the records it is given, not copies, which lets the
        // tests below measure distances and compare identities.
        ASSERT_EQ(module_->EnumSettings(&sink_), 1);
    }

    testing::SinkRecorder sink_;
};

TEST_F(SettingsTableTest, OneSectionThenNineEntries)
{
    EXPECT_EQ(sink_.order, "SEEEEEEEEE");
    // A fatal check, since the next line takes the first element.
    ASSERT_EQ(sink_.sections.size(), 1u);
    const mox::SettingSection& general = *sink_.sections[0];
    EXPECT_EQ(TextOf(general.name), u"General");
    EXPECT_EQ(general.label, nullptr);
    EXPECT_EQ(TextOf(general.description), u"velmidi.mox に関する一般的な設定です。");
    EXPECT_EQ(testing::RefCount(sink_), 1u) << "the sink is used, not kept";
}

// The sink is given nine entries, but the table in memory has one more record, all zeros, which
// marks its end. The same holds after the single section.
TEST_F(SettingsTableTest, TablesAreContiguousAndEndWithARecordOfZeros)
{
    ASSERT_EQ(sink_.entries.size(), 9u);
    // Distances are taken between byte pointers, so they come out in bytes: the last entry, index
    // 8, must lie 608 bytes after the first.
    const auto* first = reinterpret_cast<const std::uint8_t*>(sink_.entries[0]);
    for (std::size_t i = 1; i < sink_.entries.size(); ++i) {
        EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(sink_.entries[i]) - first,
                  static_cast<std::ptrdiff_t>(76 * i));
    }
    const std::uint8_t zeros[76] = {};
    // This reads the record at byte 684, just past the ninth entry. The count here must change
    // together with the table, or a real entry would be compared with zeros.
    EXPECT_EQ(std::memcmp(first + 76 * 9, zeros, 76), 0);
    // The comparison reads sizeof(SettingSection) bytes from zeros too, so that size must not
    // exceed 76.
    EXPECT_EQ(std::memcmp(sink_.sections[0] + 1, zeros, sizeof(mox::SettingSection)), 0);
}

TEST_F(SettingsTableTest, EveryEntryHasItsExactTexts)
{
    struct Case {
        const char* name;
        mox::SettingType type;
        const char16_t* key;
        const char16_t* label;
        const char16_t* defaultValue;
        const char16_t* param1;
        const char16_t* values;
        const char16_t* valueLabels;
    };
    // A null column means that the entry has no such text at all. For choices, values and
    // valueLabels are lists split by tabs and matched by position: the third value of
    // MultiportMode, 1, goes with the third label. The default of each choice is one of its own
    // values.
    const Case cases[] = {
        {"renderer path", mox::SettingType::FilePath, u"TimidiCPPath", u"TimidiCP/TimidiS4 のパス", nullptr,
         u"TimidiCP.exe/TimidiS4.exe(*.exe)(Timidi95.exeは不可)\t*.exe", nullptr, nullptr},
        {"multiport mode", mox::SettingType::Choice, u"MultiportMode", u"複数ポート", u"-1", nullptr,
         u"-1\t0\t1", u"自動判別\t分割して多重起動(TimidiCP向け)\t分割せず単独起動(TimidiS4向け)"},
        {"skip silence", mox::SettingType::Bool, u"SkipSilence", u"冒頭の無音をスキップ", u"0", nullptr,
         nullptr, nullptr},
        {"sample rate", mox::SettingType::Choice, u"SampleRate", u"再生周波数(TimidiS4)", u"44100", nullptr,
         u"44100\t48000\t-44100\t-48000", u"44100Hz\t48000Hz\t44100Hz(要求を無視)\t48000Hz(要求を無視)"},
        {"start TimidiS4", mox::SettingType::Action, u"ExecTimidiS4", u"TimidiS4 を起動", nullptr, nullptr,
         nullptr, nullptr},
        {"start Timidi95", mox::SettingType::Action, u"ExecTimidi95", u"Timidi95 を起動", nullptr, nullptr,
         nullptr, nullptr},
        {"open the folder", mox::SettingType::Action, u"OpenTimidi95Folder", u"Timidi95 のフォルダを開く",
         nullptr, nullptr, nullptr, nullptr},
        {"loop count", mox::SettingType::Choice, u"LoopCount", u"ループ回数", u"0", nullptr,
         u"0\t1\t2\t3\t4\t5\t10", u"ループしない\t1回\t2回\t3回\t4回\t5回\t10回"},
        {"loop fade", mox::SettingType::Choice, u"LoopFadeMs", u"ループ後のフェードアウト", u"0", nullptr,
         u"0\t1000\t2000\t3000\t5000\t10000", u"なし\t1秒\t2秒\t3秒\t5秒\t10秒"},
    };
    // The loop indexes both lists together, so unequal lengths must stop the test here.
    ASSERT_EQ(sink_.entries.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const mox::SettingEntry& entry = *sink_.entries[i];
        SCOPED_TRACE(c.name);
        // EXPECT_EQ takes its arguments by reference, and in records 76 bytes apart the pointer
        // members cannot all be aligned. Members compared directly are therefore copied to locals
        // first; those given to TextOf are passed by value.
        const mox::SettingType type = entry.type;
        const char16_t* param2 = entry.param2;
        const char16_t* description = entry.description;
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(TextOf(entry.section), u"General");
        EXPECT_EQ(TextOf(entry.key), TextOf(c.key));
        EXPECT_EQ(TextOf(entry.label), TextOf(c.label)) << Printable(TextOf(entry.label));
        EXPECT_EQ(TextOf(entry.defaultValue), TextOf(c.defaultValue));
        EXPECT_EQ(TextOf(entry.param1), TextOf(c.param1)) << Printable(TextOf(entry.param1));
        EXPECT_EQ(param2, nullptr);
        EXPECT_EQ(TextOf(entry.values), TextOf(c.values));
        EXPECT_EQ(TextOf(entry.valueLabels), TextOf(c.valueLabels)) << Printable(TextOf(entry.valueLabels));
        // A string is built from this pointer right below, so a null must end the test first.
        ASSERT_NE(description, nullptr);
        const std::u16string help(description);
        EXPECT_FALSE(help.empty());
        EXPECT_TRUE(OnlyCrLfBreaks(help)) << Printable(help);
    }
}

TEST_F(SettingsTableTest, TheRecordsStayPutAcrossCallsAndModules)
{
    // A second module from the same plugin fills a second recorder. The lists hold pointers, so
    // equality means the very same records, not just equal texts: the table belongs to neither
    // module.
    testing::SinkRecorder again;
    mox::IMoxDecoderModule* other = plugin_.CreateModule(&services_);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->EnumSettings(&again), 1);
    EXPECT_EQ(again.sections, sink_.sections);
    EXPECT_EQ(again.entries, sink_.entries);
    // The second module is this test's own to release; it is not the fixture's module_.
    other->Release();
}

}  // namespace
}  // namespace velmidi::plugin
