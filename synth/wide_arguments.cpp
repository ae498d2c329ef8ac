// WideArguments: UTF-16 arguments converted once, kept for the program's life.
#include "synth/wide_arguments.h"

#include <filesystem>

namespace velmidi::synth {

WideArguments::WideArguments(int argc, wchar_t** argv)
{
    for (int i = 0; i < argc; ++i) {
        const std::u8string text = std::filesystem::path(argv[i]).u8string();
        texts_.emplace_back(text.begin(), text.end());
    }
    for (std::string& text : texts_) pointers_.push_back(text.data());
    pointers_.push_back(nullptr);
}

}  // namespace velmidi::synth
