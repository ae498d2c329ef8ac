// Files: create-new writes, an existing file is never touched, deletion, and
// the temporary folder's contract.

#include <gtest/gtest.h>

#include "child_process.h"

namespace velmidi::platform {
namespace {

using testing::Utf16;

// Covers creating, refusing and deleting files, then the length rules of TempFolder. WriteNewFile
// tells three outcomes apart: Written, Exists for a name already taken, and Failed when the file
// cannot be made. Results are checked through std::filesystem and ReadWhole rather than through
// the platform calls themselves.
TEST(FilesTest, NewFileIsWrittenWholeAndExistingOneIsUntouched)
{
    std::filesystem::path path = testing::ScratchPath("new_file");
    std::u16string wide = Utf16(path.string());
    std::string data(200000, 'x');
    // Marks the first byte, so that content starting at the wrong place does not compare equal.
    data[0] = 'M';
    ASSERT_EQ(WriteNewFile(wide.c_str(), data.data(), data.size()), NewFileResult::Written);
    EXPECT_EQ(testing::ReadWhole(path), data);

    EXPECT_EQ(WriteNewFile(wide.c_str(), "other", 5), NewFileResult::Exists);
    EXPECT_EQ(testing::ReadWhole(path), data);

    EXPECT_TRUE(DeleteFile(wide.c_str()));
    EXPECT_FALSE(std::filesystem::exists(path));
    // Deleting a file that is already gone reports false.
    EXPECT_FALSE(DeleteFile(wide.c_str()));
}

TEST(FilesTest, NewFileInMissingFolderFails)
{
    std::filesystem::path path = testing::ScratchPath("no_folder") / "file.mid";
    // The parent folder was never created, and the call must not create it.
    EXPECT_EQ(WriteNewFile(Utf16(path.string()).c_str(), "x", 1), NewFileResult::Failed);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(FilesTest, EmptyNewFileIsWritten)
{
    std::filesystem::path path = testing::ScratchPath("empty_file");
    std::u16string wide = Utf16(path.string());
    // A null pointer is accepted together with size 0.
    ASSERT_EQ(WriteNewFile(wide.c_str(), nullptr, 0), NewFileResult::Written);
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    EXPECT_TRUE(DeleteFile(wide.c_str()));
}

TEST(FilesTest, TempFolderEndsWithSeparator)
{
    char16_t folder[260];
    std::uint32_t length = TempFolder(folder, 260);
    ASSERT_GT(length, 0u);
    // The length leaves out the terminator, so it must stay below 260 for folder[length] to be
    // inside the array.
    ASSERT_LT(length, 260u);
    EXPECT_EQ(folder[length], u'\0');
    EXPECT_EQ(folder[length - 1], PathSeparator());
    EXPECT_TRUE(std::filesystem::is_directory(testing::Utf8(folder)));
}

TEST(FilesTest, TempFolderTooSmallBufferLearnsTheSizeAndGetsNothing)
{
    char16_t folder[260];
    std::uint32_t length = TempFolder(folder, 260);
    ASSERT_GT(length, 0u);
    char16_t small[260];
    // Fills the buffer with a marker, so that even a partial write shows up.
    for (char16_t& unit : small) unit = u'#';
    // For "/tmp/" the length is 5: a buffer of 5 returns 6, the size needed with the terminator,
    // and stays untouched, while a buffer of 6 is filled and returns 5.
    EXPECT_EQ(TempFolder(small, length), length + 1);  // no room for the terminator
    for (char16_t unit : small) EXPECT_EQ(unit, u'#');
    EXPECT_EQ(TempFolder(small, length + 1), length);
}

}  // namespace
}  // namespace velmidi::platform
