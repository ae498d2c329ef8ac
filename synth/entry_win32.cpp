// The renderer's entry on Windows: the command line in UTF-16, as the plug-in
// wrote it. The narrow arguments of main are in the ANSI code page, which
// garbles a temporary folder named in another script, so they are not used.
#include <filesystem>
#include <string>
#include <vector>

#include "synth/renderer_main.h"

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
    return velmidi::synth::RendererMain(argc, pointers.data());
}
