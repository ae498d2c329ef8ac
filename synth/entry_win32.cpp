// The renderer's entry on Windows: the command line in UTF-16, as the plug-in
// wrote it. The narrow arguments of main are in the ANSI code page, which
// garbles a temporary folder named in another script, so they are not used.
#include "synth/renderer_main.h"
#include "synth/wide_arguments.h"

int wmain(int argc, wchar_t** argv)
{
    velmidi::synth::WideArguments arguments(argc, argv);
    return velmidi::synth::RendererMain(argc, arguments.Argv());
}
