// The private folder for named objects: made for the user alone, and refused
// when it is open to others or is a symlink. Names stay one path component.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform_test_util.h"

namespace velmidi::platform {
namespace {

namespace fs = std::filesystem;

// SetUp hands each test a folder of its own, and base_ is that folder's parent, where tests place
// neighbours and look for escaped files. The folder does not exist yet when a test body starts, so
// a test can first create it with chosen permissions or put a symlink in its place.
class PrivateFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = testing::UseFreshObjectFolder();
        base_ = folder_.parent_path();
    }
    void TearDown() override { testing::DropObjectFolder(); }

    // Whether named objects can be made in the folder as it stands.
    bool CanMakeObjects()
    {
        std::u16string name = testing::UniqueName("probe");
        Handle event = CreateAutoResetEvent(name.c_str());
        Handle mapping = CreateMapping(testing::UniqueName("probe").c_str(), 64);
        // One success is enough for true, so a false result means that both kinds of object were
        // refused. The two probes have different names, so the mapping cannot fail merely because
        // the event took its name.
        bool made = event != nullptr || mapping != nullptr;
        CloseHandle(event);
        CloseHandle(mapping);
        return made;
    }

    fs::path folder_;
    fs::path base_;
};

TEST_F(PrivateFolderTest, IsMadeForTheUserAlone)
{
    // Without this check the permissions tested below could belong to a folder that was there
    // before the event was created.
    ASSERT_FALSE(fs::exists(folder_));
    std::u16string name = testing::UniqueName("event");
    Handle event = CreateAutoResetEvent(name.c_str());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(fs::status(folder_).permissions(), fs::perms::owner_all);
    EXPECT_TRUE(fs::is_fifo(folder_ / testing::Utf8(name)));
    CloseHandle(event);
    RemoveObjectName(name.c_str());
}

TEST_F(PrivateFolderTest, FolderOpenToOthersIsRefused)
{
    struct Case {
        const char* name;
        fs::perms perms;
    };
    // Every case keeps all owner bits, so the owner could still create files there and only the
    // extra bits can cause the refusal.
    const Case cases[] = {
        {"group may enter", fs::perms::owner_all | fs::perms::group_exec},
        {"others may write", fs::perms::owner_all | fs::perms::others_write | fs::perms::others_exec},
        {"sticky", fs::perms::owner_all | fs::perms::sticky_bit},
    };
    fs::create_directory(folder_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::permissions(folder_, c.perms);
        EXPECT_FALSE(CanMakeObjects());
        EXPECT_TRUE(fs::is_empty(folder_));
        EXPECT_EQ(fs::status(folder_).permissions(), c.perms);  // left as it was found
    }
    // The same folder works once its mode is exactly 0700, which ties the refusals above to the
    // permissions.
    fs::permissions(folder_, fs::perms::owner_all);
    EXPECT_TRUE(CanMakeObjects());
}

TEST_F(PrivateFolderTest, SymlinkInItsPlaceIsNotFollowed)
{
    fs::path elsewhere = base_ / "elsewhere";
    fs::create_directory(elsewhere);
    // The target has the permissions that would be accepted in a real folder, so only the link can
    // be the reason for refusal.
    fs::permissions(elsewhere, fs::perms::owner_all);
    fs::create_directory_symlink(elsewhere, folder_);
    EXPECT_FALSE(CanMakeObjects());
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(PrivateFolderTest, NamesThatWouldPickAnotherPathAreRefused)
{
    const char16_t* names[] = {u"", u".", u"..", u"a/b", u"../escape", u"Local\\name"};
    for (const char16_t* name : names) {
        SCOPED_TRACE(testing::Utf8(name));
        EXPECT_EQ(CreateAutoResetEvent(name), nullptr);
        EXPECT_EQ(CreateMapping(name, 64), nullptr);
        EXPECT_EQ(OpenEvent(name), nullptr);
    }
    // 0xDC00 is a low surrogate with no high one before it, so the name is not valid UTF-16. It
    // stays out of the loop, whose trace would have to convert it to UTF-8.
    const char16_t unpaired[] = {u'a', 0xDC00, 0};
    EXPECT_EQ(CreateAutoResetEvent(unpaired), nullptr);
    EXPECT_FALSE(fs::exists(base_ / "escape"));
}

TEST_F(PrivateFolderTest, ExistingNameIsNotTakenOver)
{
    std::u16string name = testing::UniqueName("event");
    Handle first = CreateAutoResetEvent(name.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CreateAutoResetEvent(name.c_str()), nullptr);
    // Events and mappings share one set of names, so a mapping cannot reuse the name of an event
    // either.
    EXPECT_EQ(CreateMapping(name.c_str(), 64), nullptr);
    CloseHandle(first);
    RemoveObjectName(name.c_str());
}

}  // namespace
}  // namespace velmidi::platform
