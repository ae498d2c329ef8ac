#pragma once
// Helpers shared by the OS-layer tests: unique names, UTF-16 from bytes, and
// the folder where named objects live on this backend.

#include <atomic>
#include <filesystem>
#include <string>

#include "platform/platform.h"

namespace velmidi::platform::testing {

inline std::u16string Utf16(const std::string& utf8)
{
    std::u16string out(utf8.size() + 1, u'\0');
    int units = AnsiToWide(utf8.c_str(), out.data(), static_cast<int>(out.size()));
    out.resize(units > 0 ? static_cast<std::size_t>(units - 1) : 0);
    return out;
}

inline std::string Utf8(const std::u16string& text)
{
    std::string out(text.size() * 3 + 1, '\0');
    int bytes = WideToAnsi(text.c_str(), out.data(), static_cast<int>(out.size()));
    out.resize(bytes > 0 ? static_cast<std::size_t>(bytes - 1) : 0);
    return out;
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
