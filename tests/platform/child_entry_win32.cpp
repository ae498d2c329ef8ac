// The platform test child's entry on Windows: the UTF-16 command line, so
// that an argument outside the ANSI code page arrives whole.
#include <filesystem>
#include <string>
#include <vector>

int ChildMain(int argc, char** argv);

int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> texts;
    for (int i = 0; i < argc; ++i) {
        const std::u8string text = std::filesystem::path(argv[i]).u8string();
        texts.emplace_back(text.begin(), text.end());
    }
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return ChildMain(argc, pointers.data());
}
