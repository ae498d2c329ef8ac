// The platform test child's entry on Windows: the UTF-16 command line, so
// that an argument outside the ANSI code page arrives whole.
#include "synth/wide_arguments.h"

int ChildMain(int argc, char** argv);

int wmain(int argc, wchar_t** argv)
{
    velmidi::synth::WideArguments arguments(argc, argv);
    return ChildMain(argc, arguments.Argv());
}
