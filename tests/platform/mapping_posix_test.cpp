// POSIX mappings: a sealed memfd whose size nobody can change, taken from its
// maker's process; an ordinary file published in its place is refused.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "child_process.h"
#include "platform_test_util.h"

namespace velmidi::platform {
namespace {

namespace fs = std::filesystem;

// The descriptor path of the first open file whose target contains part.
fs::path OwnDescriptor(const std::string& part)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
        std::error_code linkError;
        // On a failed read the link's path is empty and does not match, so a descriptor that has
        // vanished meanwhile is passed over.
        if (fs::read_symlink(entry.path(), linkError).string().find(part) != std::string::npos)
            return entry.path();
    }
    return {};
}

// Gives each test its own object folder and a handle to this process, which OpenMapping takes as
// the maker of the mapping.
class MappingPosixTest : public ::testing::Test {
protected:
    void SetUp() override { folder_ = testing::UseFreshObjectFolder(); }
    void TearDown() override
    {
        CloseHandle(self_);
        testing::DropObjectFolder();
    }
    fs::path folder_;
    // Opened when the fixture is constructed, before SetUp runs, and closed in TearDown.
    Handle self_ = OpenProcessForWait(CurrentProcessId());
};

TEST_F(MappingPosixTest, NobodyCanChangeAMappingsSize)
{
    const std::u16string name = testing::UniqueName("memory");
    Handle created = CreateMapping(name.c_str(), 8192);
    ASSERT_NE(created, nullptr);
    // Takes the first memfd found, so the case relies on no other one being open in this process.
    const fs::path descriptor = OwnDescriptor("memfd:");
    ASSERT_FALSE(descriptor.empty());
    // Shrinking and growing from 8192 must both fail. Pages cut off under a mapped view would
    // raise SIGBUS on the next access.
    for (std::uintmax_t size : {0u, 4096u, 16384u}) {
        SCOPED_TRACE(size);
        std::error_code error;
        fs::resize_file(descriptor, size, error);
        EXPECT_TRUE(error);
    }
    Handle opened = OpenMapping(name.c_str(), self_);
    ASSERT_NE(opened, nullptr);
    std::size_t size = 0;
    void* view = MapView(opened, &size);
    EXPECT_NE(view, nullptr);
    // Still the size given at creation, after the three attempts to change it.
    EXPECT_EQ(size, 8192u);
    UnmapView(view, size);
    CloseHandle(opened);
    CloseHandle(created);
}

TEST_F(MappingPosixTest, AnOrdinaryFilePublishedAsAMappingIsRefused)
{
    const std::u16string name = testing::UniqueName("memory");
    const fs::path plainPath = testing::ScratchPath("plain");
    std::ofstream(plainPath, std::ios::binary) << std::string(8192, 'x');
    // Stays open until the loop is done, because the first case uses its descriptor number.
    std::FILE* plain = std::fopen(plainPath.c_str(), "r+b");
    ASSERT_NE(plain, nullptr);
    // Links in /proc/self/fd show the resolved path, so a temporary folder reached through a
    // symlink would not match without canonical.
    const fs::path descriptor = OwnDescriptor(fs::canonical(plainPath).string());
    ASSERT_FALSE(descriptor.empty());
    struct Case {
        const char* name;
        std::string published;
    };
    // The first text is the last part of the descriptor's path plus a newline: /proc/self/fd/7
    // gives "7\n".
    const Case cases[] = {
        {"an ordinary file's descriptor", descriptor.filename().string() + "\n"},
        {"a descriptor that is not open", "1000000\n"},
        {"not a number", "memory\n"},
        {"nothing", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(folder_ / testing::Utf8(name), std::ios::binary) << c.published;
        EXPECT_EQ(OpenMapping(name.c_str(), self_), nullptr);
        // All cases share one name, so it is cleared before the next round.
        RemoveObjectName(name.c_str());
    }
    std::fclose(plain);
    fs::remove(plainPath);
}

}  // namespace
}  // namespace velmidi::platform
