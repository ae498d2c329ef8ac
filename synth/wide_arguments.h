#pragma once
// A program's UTF-16 command line (wmain on Windows) as the UTF-8 argv a
// narrow main takes: the ANSI code page would garble names in other scripts.

#include <string>
#include <vector>

namespace velmidi::synth {

class WideArguments {
public:
    WideArguments(int argc, wchar_t** argv);
    char** Argv() { return pointers_.data(); }  // argc entries, then a null

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

}  // namespace velmidi::synth
