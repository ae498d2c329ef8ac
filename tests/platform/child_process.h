#pragma once
// Starting the test child (platform_child) with an argument list, and
// reading back the file it wrote.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform_test_util.h"

namespace velmidi::platform::testing {

inline std::u16string ChildProgram()
{
    return Utf16(VELMIDI_PLATFORM_CHILD);
}

// One argument as a Windows command line quotes it, so that the same case
// also holds where the child parses its command line itself.
inline void AppendQuoted(std::u16string* line, const std::u16string& arg)
{
    line->push_back(u'"');
    std::size_t slashes = 0;
    for (char16_t c : arg) {
        if (c == u'\\') {
            ++slashes;
            continue;
        }
        line->append(c == u'"' ? slashes * 2 + 1 : slashes, u'\\');
        slashes = 0;
        line->push_back(c);
    }
    line->append(slashes * 2, u'\\');
    line->push_back(u'"');
}

// args excludes argv[0], which is the program itself.
inline bool StartChild(const std::vector<std::u16string>& args, ProcessInfo* info)
{
    std::u16string program = ChildProgram();
    std::vector<const char16_t*> argv{program.c_str()};
    std::u16string line;
    AppendQuoted(&line, program);
    for (const std::u16string& arg : args) {
        argv.push_back(arg.c_str());
        line.push_back(u' ');
        AppendQuoted(&line, arg);
    }
    return SpawnHidden(program.c_str(), line.c_str(), argv.data(), static_cast<int>(argv.size()), info);
}

inline std::string ReadWhole(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A unique file path under the temporary folder, removed by the caller.
inline std::filesystem::path ScratchPath(const char* prefix)
{
    return std::filesystem::temp_directory_path() / Utf8(UniqueName(prefix));
}

}  // namespace velmidi::platform::testing
