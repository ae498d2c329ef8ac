// Named shared mappings: two handles to one mapping see the same bytes.

#include <gtest/gtest.h>

#include <cstring>

#include "platform_test_util.h"

namespace velmidi::platform {
namespace {

// Creates a mapping and opens it again by name within the same process, then compares what the two
// handles show. OpenMapping needs the maker's process handle besides the name, and self_ supplies
// it. Views are unmapped with the size that MapView reported, before their handles are closed. The
// checks on removed names run only where folder_ is set, which leaves out Windows.
class MappingTest : public ::testing::Test {
protected:
    void SetUp() override { folder_ = testing::UseFreshObjectFolder(); }
    void TearDown() override
    {
        CloseHandle(self_);
        testing::DropObjectFolder();
    }
    std::filesystem::path folder_;
    // The maker of the mappings these cases open: this process.
    Handle self_ = OpenProcessForWait(CurrentProcessId());
};

TEST_F(MappingTest, CreatedAndOpenedViewsShareBytes)
{
    std::u16string name = testing::UniqueName("memory");
    Handle created = CreateMapping(name.c_str(), 8192);
    ASSERT_NE(created, nullptr);
    Handle opened = OpenMapping(name.c_str(), self_);
    ASSERT_NE(opened, nullptr);

    std::size_t createdSize = 0, openedSize = 0;
    auto a = static_cast<unsigned char*>(MapView(created, &createdSize));
    auto b = static_cast<unsigned char*>(MapView(opened, &openedSize));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Only a lower bound, so a view larger than requested is accepted, but both handles must
    // report the same size.
    EXPECT_GE(createdSize, 8192u);
    EXPECT_EQ(openedSize, createdSize);

    EXPECT_EQ(b[0], 0);  // a new mapping reads as zeros
    // The 7 bytes include the terminator, which EXPECT_STREQ needs, and end at offset 8006, inside
    // the 8192 requested.
    std::memcpy(a + 8000, "shared", 7);
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 8000), "shared");
    // Writes through the second view to show that sharing works in the other direction too.
    b[4] = 0x5A;
    EXPECT_EQ(a[4], 0x5A);

    UnmapView(a, createdSize);
    UnmapView(b, openedSize);
    CloseHandle(created);
    CloseHandle(opened);
}

TEST_F(MappingTest, OpeningRemovesTheName)
{
    std::u16string name = testing::UniqueName("memory");
    Handle created = CreateMapping(name.c_str(), 4096);
    ASSERT_NE(created, nullptr);
    Handle opened = OpenMapping(name.c_str(), self_);
    ASSERT_NE(opened, nullptr);
    if (!folder_.empty()) {
        EXPECT_TRUE(std::filesystem::is_empty(folder_));
        // The first open used up the name, so a second one fails while both handles are still
        // open.
        EXPECT_EQ(OpenMapping(name.c_str(), self_), nullptr);
    }
    CloseHandle(opened);
    CloseHandle(created);
}

TEST_F(MappingTest, OpenOfUnknownNameFails)
{
    EXPECT_EQ(OpenMapping(testing::UniqueName("missing").c_str(), self_), nullptr);
    // Starts at 1 so that the 0 below proves MapView sets the size on failure as well.
    std::size_t size = 1;
    EXPECT_EQ(MapView(nullptr, &size), nullptr);
    EXPECT_EQ(size, 0u);
}

}  // namespace
}  // namespace velmidi::platform
