// Shell quoting and whole-file reading for the tests.
#include "support/shell_text.h"

#include <fstream>
#include <sstream>

namespace velmidi::testing {

// Prepares paths for the shell and reads files back without newline translation.
std::string Quote(const std::filesystem::path& path)
{
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the word, adds \' and reopens
    // it: a'b becomes 'a'\''b'.
    for (const char c : path.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace velmidi::testing
