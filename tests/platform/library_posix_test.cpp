// Shared libraries as a host loads a plug-in: found symbols, a missing
// library reported in words, and a bounded error text.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/platform.h"

namespace velmidi::platform {
namespace {

TEST(LibraryPosixTest, LoadsALibraryAndFindsItsSymbols)
{
    Library* library = LoadSharedLibrary("libm.so.6");
    ASSERT_NE(library, nullptr);
    EXPECT_NE(FindSymbol(library, "cos"), nullptr);
    EXPECT_EQ(FindSymbol(library, "velmidi_no_such_symbol"), nullptr);
    EXPECT_EQ(FindSymbol(nullptr, "cos"), nullptr);
    FreeSharedLibrary(library);
}

TEST(LibraryPosixTest, MissingLibraryIsReportedWithinTheBuffer)
{
    EXPECT_EQ(LoadSharedLibrary("/nonexistent/velmidi.mox"), nullptr);
    char small[12];
    std::memset(small, '#', sizeof small);
    LastLibraryError(small, 8);
    EXPECT_EQ(std::strlen(small), 7u);  // cut to the buffer, terminated
    EXPECT_EQ(small[8], '#');

    EXPECT_EQ(LoadSharedLibrary("/nonexistent/velmidi.mox"), nullptr);
    char text[512];
    LastLibraryError(text, sizeof text);
    EXPECT_NE(std::strstr(text, "/nonexistent/velmidi.mox"), nullptr) << text;
    LastLibraryError(text, sizeof text);
    EXPECT_STREQ(text, "");  // reported once
}

}  // namespace
}  // namespace velmidi::platform
