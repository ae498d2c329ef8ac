// Writes the Windows stage's songs into a folder, for the lean host to play:
//   write_test_songs <folder>   ->  one_port_reset.mid, three_ports.mid

#include <cstdio>
#include <filesystem>

#include "windows/test_songs.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_test_songs <folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    using namespace velmidi::testing;
    if (!WriteBytes(folder / "one_port_reset.mid", OnePortWithReset()) ||
        !WriteBytes(folder / "three_ports.mid", ThreePorts())) {
        std::fprintf(stderr, "write_test_songs: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
