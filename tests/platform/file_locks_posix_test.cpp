// Files that carry their maker's lock: a sweep removes the files of the
// caller's pattern whose lock nobody holds, and never any other file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "child_process.h"

namespace velmidi::platform {
namespace {

namespace fs = std::filesystem;
using testing::Utf16;

// Runs RemoveAbandonedFiles on a scratch folder, with this function as the name pattern.
// WriteNewLockedFile hands back a lock that the fixture keeps in lock_, while WriteNewFile gives
// none, so the tests can set up held and abandoned files side by side. A file goes only when its
// name matches and its lock is free; closing lock_ turns a kept file into an abandoned one for the
// next sweep.
bool StartsWithOurs(const char16_t* name)
{
    const std::u16string text = name;
    // Searching backwards from position 0 can match only at the start: "ours_left" gives 0,
    // "someone_else" gives npos.
    return text.rfind(u"ours_", 0) == 0;
}

class FileLocksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = testing::ScratchPath("file_locks");
        fs::create_directories(folder_);
    }
    void TearDown() override
    {
        // Still set when a test stopped before letting go of the lock.
        if (lock_ != nullptr) CloseHandle(lock_);
        fs::remove_all(folder_);
    }
    std::u16string Path(const char* name) const { return Utf16((folder_ / name).string()); }
    void Sweep() const { RemoveAbandonedFiles(Utf16(folder_.string()).c_str(), StartsWithOurs); }

    fs::path folder_;
    Handle lock_ = nullptr;
};

TEST_F(FileLocksTest, OnlyOurUnlockedFilesAreSwept)
{
    ASSERT_EQ(WriteNewLockedFile(Path("ours_kept").c_str(), "kept", 4, &lock_), NewFileResult::Written);
    ASSERT_NE(lock_, nullptr);
    ASSERT_EQ(WriteNewFile(Path("ours_left").c_str(), "left", 4), NewFileResult::Written);
    ASSERT_EQ(WriteNewFile(Path("someone_else").c_str(), "else", 4), NewFileResult::Written);
    fs::create_directory(folder_ / "ours_folder");
    // The folder and the link both match the pattern and hold no lock, so only their kind keeps
    // them from the sweep. The link's target is checked too, as a sweep that followed the link
    // would hit it.
    fs::create_symlink(folder_ / "someone_else", folder_ / "ours_link");

    Sweep();
    EXPECT_TRUE(fs::exists(folder_ / "ours_kept"));  // its lock is held
    EXPECT_EQ(testing::ReadWhole(folder_ / "ours_kept"), "kept");
    EXPECT_FALSE(fs::exists(folder_ / "ours_left"));
    EXPECT_TRUE(fs::exists(folder_ / "someone_else"));
    EXPECT_TRUE(fs::is_directory(folder_ / "ours_folder"));
    EXPECT_TRUE(fs::is_symlink(folder_ / "ours_link"));

    // Once its maker lets go, the file counts as abandoned.
    CloseHandle(lock_);
    // Cleared so that TearDown does not close the same handle a second time.
    lock_ = nullptr;
    Sweep();
    EXPECT_FALSE(fs::exists(folder_ / "ours_kept"));
    EXPECT_TRUE(fs::exists(folder_ / "someone_else"));
}

TEST_F(FileLocksTest, AnExistingNameIsNotTouched)
{
    ASSERT_EQ(WriteNewFile(Path("ours_taken").c_str(), "first", 5), NewFileResult::Written);
    // The refused text differs from "first" in content and length, so overwriting or appending
    // would show in the read below.
    EXPECT_EQ(WriteNewLockedFile(Path("ours_taken").c_str(), "second", 6, &lock_), NewFileResult::Exists);
    EXPECT_EQ(lock_, nullptr);
    EXPECT_EQ(testing::ReadWhole(folder_ / "ours_taken"), "first");
}

// The lock is held as long as its UniqueHandle, moved or not, and closed
// once: when the holder goes or is reset, never by one that handed it on.
TEST_F(FileLocksTest, AHeldLockLastsAsLongAsItsHolder)
{
    Handle lock = nullptr;
    ASSERT_EQ(WriteNewLockedFile(Path("ours_held").c_str(), "held", 4, &lock), NewFileResult::Written);
    ASSERT_NE(lock, nullptr);
    {
        UniqueHandle first(lock);
        UniqueHandle second(std::move(first));
        EXPECT_FALSE(first);
        Sweep();
        EXPECT_TRUE(fs::exists(folder_ / "ours_held"));
        first = std::move(second);  // back again; nothing is closed on the way
        Sweep();
        EXPECT_TRUE(fs::exists(folder_ / "ours_held"));
    }
    Sweep();
    EXPECT_FALSE(fs::exists(folder_ / "ours_held"));

    ASSERT_EQ(WriteNewLockedFile(Path("ours_reset").c_str(), "reset", 5, &lock), NewFileResult::Written);
    UniqueHandle holder(lock);
    holder.Reset();
    EXPECT_FALSE(holder);
    Sweep();
    EXPECT_FALSE(fs::exists(folder_ / "ours_reset"));

    ASSERT_EQ(WriteNewLockedFile(Path("ours_detached").c_str(), "on", 2, &lock), NewFileResult::Written);
    {
        UniqueHandle handedOn(lock);
        lock_ = handedOn.Detach();  // the fixture closes it at the end
    }
    Sweep();
    EXPECT_TRUE(fs::exists(folder_ / "ours_detached"));
}

}  // namespace
}  // namespace velmidi::platform
