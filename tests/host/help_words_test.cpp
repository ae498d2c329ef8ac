// What --help says of each option: its value's name with none of the option
// library's own tags after it, and the default of every option that has one;
// counts of songs in words a reader says.
#include <gtest/gtest.h>

#include <regex>

#include "host_runner.h"

namespace velmidi::testing {
namespace {

TEST(HostHelpWords, NoTypeTagsInAnyCommandsHelp)
{
    // A value's name followed by a colon and a capital: "N:N", "TIME:TIME", "SECONDS:NONNEGATIVE".
    const std::regex tag("[A-Za-z|=]+:[A-Z]");
    HostSandbox box;
    for (const char* command : {"--help", "render --help", "config --help", "config set --help",
                                "config get --help", "inspect --help", "info --help", "apply --help"}) {
        SCOPED_TRACE(command);
        const RunResult run = box.Run(command);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::smatch found;
        EXPECT_FALSE(std::regex_search(run.out, found, tag)) << found.str() << "\n" << run.out;
    }
}

TEST(HostHelpWords, EveryRenderOptionWithADefaultShowsIt)
{
    struct Case {
        const char* option;  // as the help line starts
        const char* shown;   // its default, on the same line
    };
    const Case cases[] = {
        {"-o,--output OUT", "(default: ./NAME.wav)"},
        {"-j,--jobs N", "(default: one per core)"},
        {"--rate HZ", "(default: the renderer's, 48000 for Opus)"},
        {"--from TIME", "(default: the song's start)"},
        {"--to TIME", "(default: the song's end)"},
        {"--format FORMAT", "(default: the output's extension, else 16-bit PCM WAV)"},
        {"--quality Q", "(default 6)"},
        {"--quality Q", "(default 5)"},
        {"--stall-timeout SECONDS", "(default 30; 0: wait)"},
        {"--max-overrun SECONDS", "(default 60)"},
        {"--plugin PATH", "(default: the one beside velmidi"},
        {"--soundfont PATH", "(default: the renderer's own"},
        {"--gain DB", "(default 0)"},
        {"--reverb on|off", "(default: FluidSynth's own, on)"},
        {"--chorus on|off", "(default: FluidSynth's own, on)"},
        {"--polyphony N", "(default: FluidSynth's 256"},
        {"--engine ENGINE", "(default: fluidsynth when its SoundFont loads"},
    };
    HostSandbox box;
    const RunResult run = box.Run("render --help");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const auto start = run.out.find(std::string("  ") + c.option + " ");
        ASSERT_NE(start, std::string::npos) << run.out;
        const std::string line = run.out.substr(start, run.out.find('\n', start) - start);
        EXPECT_NE(line.find(c.shown), std::string::npos) << line;
    }
}

TEST(HostHelpWords, ABatchOfOneSongSaysOneSong)
{
    struct Case {
        const char* name;
        std::vector<const char*> songs;
        const char* total;
    };
    const Case cases[] = {
        {"one", {"a.mid"}, "1 song: 1 written, 0 failed"},
        {"two", {"a.mid", "b.mid"}, "2 songs: 2 written, 0 failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostSandbox box;
        std::string args = "render -d out";
        for (const char* song : c.songs) {
            box.WriteSong(song, OneNoteSong());
            args += std::string(" ") + song;
        }
        const RunResult run = box.Run(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find(c.total), std::string::npos) << run.out;
    }
}

}  // namespace
}  // namespace velmidi::testing
