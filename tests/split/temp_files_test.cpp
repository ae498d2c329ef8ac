// Temporary per-port files: the folder, the name pattern, and a file claimed
// only when its name is new.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "split/event_list.h"
#include "split/split.h"
#include "support/smf_builder.h"

namespace velmidi::split {
namespace {

// Covers temporary per-port files from the folder to the finished file. TemporaryFolder takes the
// folder from TMPDIR and refuses one too long for a whole name, FormatTempFileName adds the
// counter and slot, and WriteTempPortFile creates the file, moving to the next counter when a name
// is taken. After a failure the name buffer is expected to be empty, so no caller is left with a
// name that has no file. The tests work in a folder of their own and, where the number of attempts
// matters, replace the counter source with one that counts up from 1.
std::string Narrow(const char16_t* text)
{
    std::string out;
    for (; *text != 0; ++text) out.push_back(static_cast<char>(*text));
    return out;
}

// Widens one char at a time, which is right for the ASCII paths used here; Narrow is the way back.
std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

class TempFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Read once, before a test points TMPDIR at its own folder.
        static const std::filesystem::path base = std::filesystem::temp_directory_path();
        // Test name and process number keep parallel runs apart.
        folder_ = base / ("velmidi_tmp_" + std::string(info->name()) + "_" +
                          std::to_string(platform::CurrentProcessId()));
        // Files left by an earlier run under the same name would upset the checks for an empty
        // folder.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_;
};

TEST_F(TempFiles, FolderComesWithoutItsTrailingSeparator)
{
    // With and without the separator the result must be the same, since the name is joined on with
    // a separator of its own.
    const std::string cases[] = {folder_.string() + "/", folder_.string()};
    for (const std::string& tmpdir : cases) {
        SCOPED_TRACE(tmpdir);
        // The last argument makes setenv replace the value set by the round before.
        ASSERT_EQ(setenv("TMPDIR", tmpdir.c_str(), 1), 0);
        char16_t folder[renderer::kPathUnits];
        ASSERT_TRUE(TemporaryFolder(folder, renderer::kPathUnits));
        EXPECT_EQ(Narrow(folder), folder_.string());
    }
}

TEST_F(TempFiles, AFolderTooLongForAWholeNameIsNone)
{
    struct Case {
        const char* name;
        // The limit is 228: 228 + 31 = 259 fits exactly and 229 does not. A trailing separator is
        // not counted, because it is dropped first.
        std::size_t units;  // without the trailing separator
        bool trailingSeparator;
        bool want;
    };
    // A name adds 31 units to the folder, and a path holds 259.
    const Case cases[] = {
        {"228 units", 228, false, true},  {"228 units and a separator", 228, true, true},
        {"229 units", 229, false, false}, {"229 units and a separator", 229, true, false},
        {"240 units", 240, false, false}, {"258 units and a separator", 258, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = folder_.string() + "/";
        // The padding below is an unsigned difference, so the test folder's own path must be
        // shorter than the wanted length.
        ASSERT_LT(base.size(), c.units);
        // The padded folder is not created; the answer rests on the length alone.
        const std::string tmpdir =
            base + std::string(c.units - base.size(), 'a') + (c.trailingSeparator ? "/" : "");
        ASSERT_EQ(setenv("TMPDIR", tmpdir.c_str(), 1), 0);
        char16_t folder[renderer::kPathUnits];
        EXPECT_EQ(TemporaryFolder(folder, renderer::kPathUnits), c.want);
        // A refused folder leaves an empty string, not a shortened path.
        EXPECT_EQ(Narrow(folder), c.want ? tmpdir.substr(0, c.units) : "");
    }
}

// The counter always takes 16 digits and the slot two, padded with zeros, so the length of a name
// depends on the folder alone.
TEST(TempFileName, HasCounterAndSlotInLowercaseHex)
{
    char16_t name[renderer::kPathUnits];
    FormatTempFileName(name, renderer::kPathUnits, u"/tmp/x", 0x0123456789ABCDEFull, 3);
    EXPECT_EQ(Narrow(name), "/tmp/x/velmidi_0123456789abcdef03.mid");
    FormatTempFileName(name, renderer::kPathUnits, u"/t", 0x5, 7);
    EXPECT_EQ(Narrow(name), "/t/velmidi_000000000000000507.mid");
}

TEST(TempFileName, IsCutToTheBufferAndSaysSo)
{
    // 250 + 31 = 281 units do not fit, so the name is cut and the result is false.
    const std::u16string folder(250, u'a');
    char16_t name[renderer::kPathUnits];
    EXPECT_FALSE(FormatTempFileName(name, renderer::kPathUnits, folder.c_str(), 1, 0));
    // The cut text still ends in a terminator: one unit less than the buffer holds.
    EXPECT_EQ(std::char_traits<char16_t>::length(name), renderer::kPathUnits - 1);
    const std::u16string longest(228, u'a');  // the name takes the last unit
    EXPECT_TRUE(FormatTempFileName(name, renderer::kPathUnits, longest.c_str(), 1, 0));
    EXPECT_EQ(std::char_traits<char16_t>::length(name), renderer::kPathUnits - 1);
}

TEST_F(TempFiles, APortFileIsWrittenUnderAFreshNameInTheFolder)
{
    testing::EventList list{testing::Note(0, 2)};
    std::vector<sequence::SeqEvent*> pointers = list.Pointers();
    char16_t name[renderer::kPathUnits];
    const std::u16string folder = Wide(folder_.string());
    // No counter source is passed, so the default one is used and the test can check the pattern
    // but not the digits.
    ASSERT_TRUE(WriteTempPortFile(folder.c_str(), 2, pointers.data(), list.size(), false, name));
    const std::filesystem::path path = Narrow(name);
    EXPECT_EQ(path.parent_path(), folder_);
    // Sixteen digits of counter, then 02 for the slot.
    EXPECT_TRUE(std::regex_match(path.filename().string(), std::regex("velmidi_[0-9a-f]{16}02\\.mid")));
    EXPECT_TRUE(std::filesystem::is_regular_file(path));

    char16_t second[renderer::kPathUnits];
    // Same folder and slot while the first file still exists, so the names can differ in the
    // counter alone.
    ASSERT_TRUE(WriteTempPortFile(folder.c_str(), 2, pointers.data(), list.size(), false, second));
    EXPECT_NE(Narrow(second), Narrow(name));  // the counter moved on
}

// Counter values 1, 2, 3, ... from the start of each test.
std::uint64_t nextCounter = 0;
std::uint64_t CountingUp()
{
    // Counts before returning, so after a reset to 0 the first value is 1 and nextCounter equals
    // the number of values handed out.
    return ++nextCounter;
}

std::string NameFor(std::uint64_t counter, int slot)
{
    char16_t name[renderer::kPathUnits];
    // An empty folder still puts a separator in front, which the return below steps over.
    FormatTempFileName(name, renderer::kPathUnits, u"", counter, slot);
    return Narrow(name + 1);  // without the separator
}

struct TakenCase {
    const char* name;
    int taken;  // names 1..taken exist already
    bool wantWritten;
};

TEST_F(TempFiles, ANameThatExistsIsLeftAloneAndTheNextCounterTried)
{
    const TakenCase cases[] = {
        {"two names taken", 2, true},
        {"every attempt taken", kTempNameAttempts, false},
    };
    for (const TakenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder; files from the case before would take up more
        // names than this one sets.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        // The slot must be the 4 used for the write below, or the names would not collide.
        for (int i = 1; i <= c.taken; ++i) ASSERT_TRUE(testing::WriteBytes(folder_ / NameFor(i, 4), {'x'}));
        testing::EventList list{testing::Note(0, 4)};
        std::vector<sequence::SeqEvent*> pointers = list.Pointers();
        char16_t name[renderer::kPathUnits];
        const std::u16string folder = Wide(folder_.string());
        // Starts the counter again at 1, in step with the names just created.
        nextCounter = 0;
        EXPECT_EQ(WriteTempPortFile(folder.c_str(), 4, pointers.data(), list.size(), false, name, CountingUp),
                  c.wantWritten);
        // With two names taken the third value succeeds and the counter stands at 3. With all
        // taken the search ends after kTempNameAttempts values instead of going on.
        EXPECT_EQ(nextCounter, static_cast<std::uint64_t>(c.wantWritten ? c.taken + 1 : kTempNameAttempts));
        if (c.wantWritten) {
            EXPECT_EQ(Narrow(name), (folder_ / NameFor(c.taken + 1, 4)).string());
        } else {
            // Giving up clears the name, although several were tried.
            EXPECT_EQ(name[0], 0);
        }
        for (int i = 1; i <= c.taken; ++i) {
            std::ifstream in(folder_ / NameFor(i, 4), std::ios::binary);
            // The files that were in the way still hold their one byte, so no attempt wrote over
            // them.
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "x") << i;
        }
    }
}

TEST_F(TempFiles, AFileThatCannotBeWrittenLeavesNothingAndNoName)
{
    testing::EventList list{testing::Note(0, 0)};
    std::vector<sequence::SeqEvent*> pointers = list.Pointers();
    char16_t name[renderer::kPathUnits];
    // The folder does not exist, so the file cannot be created under any counter.
    const std::u16string missing = Wide((folder_ / "no_such_folder").string());
    EXPECT_FALSE(WriteTempPortFile(missing.c_str(), 0, pointers.data(), list.size(), false, name));
    EXPECT_EQ(name[0], 0);
    // Neither a file nor the missing folder has been made.
    EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

TEST_F(TempFiles, NoFileIsWrittenUnderACutName)
{
    testing::EventList list{testing::Note(0, 0)};
    std::vector<sequence::SeqEvent*> pointers = list.Pointers();
    const std::string base = folder_.string() + "/";
    // 240 units plus 31 for the name are 271, more than the 259 a path can hold.
    const std::filesystem::path longFolder = base + std::string(240 - base.size(), 'a');
    // The folder really exists, so the failure can come from the length of the name and not from a
    // missing folder.
    std::filesystem::create_directories(longFolder);
    char16_t name[renderer::kPathUnits];
    const std::u16string folder = Wide(longFolder.string());
    EXPECT_FALSE(WriteTempPortFile(folder.c_str(), 1, pointers.data(), list.size(), false, name));
    EXPECT_EQ(name[0], 0);
    // A file created under the shortened name would show up here.
    EXPECT_TRUE(std::filesystem::is_empty(longFolder));
}

// The check takes the bare file name without a folder and matches all of it: the prefix, 18
// lowercase hex digits and the extension, with nothing behind them.
TEST(TempFileName, OnlyTheExactPatternIsOurs)
{
    struct Case {
        const char* name;
        const char16_t* file;
        bool ours;
    };
    // Most rows spoil one part of the valid name, so a check that skips that part would let its
    // row through.
    const Case cases[] = {
        {"as Open names them", u"velmidi_0123456789abcdef07.mid", true},
        {"upper-case digits", u"velmidi_0123456789ABCDEF07.mid", false},
        {"a digit short", u"velmidi_0123456789abcdef0.mid", false},
        {"a digit more", u"velmidi_0123456789abcdef070.mid", false},
        {"another extension", u"velmidi_0123456789abcdef07.midi", false},
        {"another prefix", u"velmidx_0123456789abcdef07.mid", false},
        {"a character after", u"velmidi_0123456789abcdef07.mid~", false},
        {"not a digit", u"velmidi_0123456789abcdeg07.mid", false},
        {"empty", u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsTempFileName(c.file), c.ours);
    }
}

}  // namespace
}  // namespace velmidi::split
