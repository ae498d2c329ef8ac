// The benchmark's own main: Google Benchmark's, unless this run is a cold
// child started by RunColdChild.

#include "cold_run.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace velmidi::bench {
namespace {

// Starts the benchmark program again through the shell for one cold measurement and reads the
// child's seconds back from a temporary file. main must store the program's absolute path before
// the benchmarks run, because RunColdChild builds its command from it; a child leaves main earlier
// and never sets it.
std::string selfPath;  // this program, as it was started

// A single quote in the text closes the quoting, adds an escaped quote and opens it again: a'b
// becomes 'a'\''b'.
std::string Quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

bool RunColdChild(std::uint32_t tracks, bool staggered, double* seconds)
{
    static int serial = 0;
    const std::filesystem::path result =
        std::filesystem::temp_directory_path() /
        ("velmidi_cold_" + std::to_string(std::random_device{}()) + "_" + std::to_string(++serial));
    const std::string command = Quoted(selfPath) + " --cold-child " + std::to_string(tracks) +
                                (staggered ? " staggered " : " together ") + Quoted(result.string());
    const int status = std::system(command.c_str());
    std::ifstream in(result);
    const bool read = static_cast<bool>(in >> *seconds);
    in.close();
    std::error_code ignored;
    std::filesystem::remove(result, ignored);
    // ColdChildMain can fail on closing the file after writing its figure, so a readable number
    // alone is not enough.
    return status == 0 && read;
}

}  // namespace velmidi::bench

int main(int argc, char** argv)
{
    // Five counts the program name, the flag, the track count, the timing word and the result
    // path, in the order RunColdChild writes them.
    if (argc == 5 && std::strcmp(argv[1], "--cold-child") == 0) {
        const auto tracks = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
        return velmidi::bench::ColdChildMain(tracks, std::strcmp(argv[3], "staggered") == 0, argv[4]);
    }
    velmidi::bench::selfPath = std::filesystem::absolute(argv[0]).string();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
