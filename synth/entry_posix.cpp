// The renderer's entry on POSIX, where arguments come as UTF-8 already.
#include "synth/renderer_main.h"

int main(int argc, char** argv)
{
    return velmidi::synth::RendererMain(argc, argv);
}
