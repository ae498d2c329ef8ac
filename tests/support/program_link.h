#pragma once
// A built program under another name, for tests of code that reads meaning
// from a program's file name or folder.

#include <filesystem>

namespace velmidi::testing {

// program at link: a symbolic link, or a copy where links cannot be made.
// Returns link; an existing link is kept.
std::filesystem::path LinkProgram(const std::filesystem::path& program, const std::filesystem::path& link);

}  // namespace velmidi::testing
