#pragma once
// What tests that run programs through the shell need: quoting a word for
// it, and reading back a whole file the program wrote.

#include <filesystem>
#include <string>

namespace velmidi::testing {

std::string Quote(const std::filesystem::path& path);     // one shell word, single-quoted
std::string ReadText(const std::filesystem::path& path);  // "" when it cannot be read

}  // namespace velmidi::testing
