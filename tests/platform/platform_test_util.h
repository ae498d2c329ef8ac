#pragma once
// Helpers shared by the OS-layer tests: unique names, UTF-16 from bytes, and
// the folder where named objects live on this backend.

#include <atomic>
#include <filesystem>
#include <string>

#include "platform/platform.h"

namespace velmidi::platform::testing {

// Test-side conversions that do not depend on the code page under test.
inline std::u16string Utf16(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).u16string();
}

inline std::string Utf8(const std::u16string& text)
{
    std::u8string bytes = std::filesystem::path(text).u8string();
    return std::string(bytes.begin(), bytes.end());
}

// Unique across the test processes ctest runs side by side.
inline std::u16string UniqueName(const char* prefix)
{
    static std::atomic<unsigned> counter{0};
    return Utf16(std::string(prefix) + "_" + std::to_string(CurrentProcessId()) + "_" +
                 std::to_string(counter++));
}

// Points the backend at a fresh object folder of this test's own and returns
// where the named objects will appear; empty where names are not files.
std::filesystem::path UseFreshObjectFolder();
// Forgets that folder again and removes it.
void DropObjectFolder();

// Descriptors this process holds; -1 where the system cannot tell.
inline int OpenDescriptorCount()
{
    std::error_code error;
    int count = 0;
    for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
         it.increment(error))
        ++count;
    return error ? -1 : count;
}

}  // namespace velmidi::platform::testing
