// The renderer's command line: both kinds, good and bad arguments.

#include "synth/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmidi::synth {
namespace {

using renderer::RendererKind;

// Checks how the renderer reads its command line, with tables whose rows are named in any failure
// through SCOPED_TRACE. The program's file name picks the kind, and the kind sets the argument
// shape: TimidiS4 wants /c before the four arguments, TimidiCP takes the four alone.
// ParseCommandLine then answers Run with a filled CommandLine, Bad with a reason, or Help.
TEST(CommandLine, KindComesFromTheProgramsOwnFileName)
{
    struct Case {
        const char* name;
        const char* argv0;
        RendererKind want;
    };
    // The whole last path component has to match, in either letter case and after either kind of
    // slash; a longer name or a matching folder does not count. Whatever is not TimidiS4 falls
    // back to TimidiCP.
    const Case cases[] = {
        {"s4 with a POSIX path", "/opt/velmidi/bin/TimidiS4.exe", RendererKind::TimidiS4},
        {"s4 with a Windows path in mixed case", "C:\\Timidi95\\timidis4.EXE", RendererKind::TimidiS4},
        {"bare s4 name", "TimidiS4.exe", RendererKind::TimidiS4},
        {"cp", "/opt/velmidi/bin/TimidiCP.exe", RendererKind::TimidiCP},
        {"name only beginning with TimidiS4.exe", "/bin/TimidiS4.exe.old", RendererKind::TimidiCP},
        {"s4 folder, other program", "/TimidiS4.exe/TimidiCP.exe", RendererKind::TimidiCP},
        {"empty", "", RendererKind::TimidiCP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KindFromProgramName(c.argv0), c.want);
    }
    // A null name takes the same fallback as an empty one.
    EXPECT_EQ(KindFromProgramName(nullptr), RendererKind::TimidiCP);
}

TEST(CommandLine, AcceptsWhatThePluginPasses)
{
    struct Case {
        const char* name;
        std::vector<const char*> argv;
        RendererKind kind;
        const char* midiPath;
        std::uint32_t pid;
        const char* link;
    };
    // The rows also pin the limits: 4294967295 is the largest 32-bit process id, the link name may
    // hold digits, hyphens, underscores and dots, and the argument after the MIDI path may be
    // anything.
    const Case cases[] = {
        {"TimidiS4 with /c",
         {"/x/TimidiS4.exe", "/c", "/songs/a b.mid", "", "4242", "velmidi_0000002a"},
         RendererKind::TimidiS4,
         "/songs/a b.mid",
         4242,
         "velmidi_0000002a"},
        {"TimidiCP",
         {"/x/TimidiCP.exe", "song.mid", "", "1", "link-1.x"},
         RendererKind::TimidiCP,
         "song.mid",
         1,
         "link-1.x"},
        {"largest pid",
         {"TimidiCP.exe", "s.mid", "", "4294967295", "L"},
         RendererKind::TimidiCP,
         "s.mid",
         4294967295u,
         "L"},
        {"third argument ignored",
         {"TimidiCP.exe", "s.mid", "anything", "7", "L"},
         RendererKind::TimidiCP,
         "s.mid",
         7,
         "L"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandLine line;
        std::string error;
        // The fields mean something only after Run, so a failed parse ends the test here. argv has
        // no closing null pointer, so the parser must go by the count alone.
        ASSERT_EQ(ParseCommandLine(static_cast<int>(c.argv.size()), c.argv.data(), &line, &error),
                  ParseStatus::Run)
            << error;
        EXPECT_EQ(line.kind, c.kind);
        EXPECT_EQ(line.midiPath, c.midiPath);
        EXPECT_EQ(line.pluginProcessId, c.pid);
        EXPECT_EQ(line.linkName, c.link);
    }
}

TEST(CommandLine, RefusesBadArgumentsWithAReason)
{
    // The table keeps only a pointer to this text, so the string has to outlive the loop.
    const std::string longLink(128, 'a');
    struct Case {
        const char* name;
        std::vector<const char*> argv;
        const char* reasonPart;
    };
    // Each row breaks one rule, so the reason shows which check refused it. /C fails because the
    // switch is case-sensitive, TimidiCP with /c has five arguments instead of four, and
    // 4294967296 is one above the largest process id.
    const Case cases[] = {
        {"no arguments", {"TimidiCP.exe"}, "expected 4 arguments"},
        {"one too few", {"TimidiCP.exe", "s.mid", "", "12"}, "expected 4 arguments"},
        {"one too many", {"TimidiCP.exe", "s.mid", "", "12", "L", "extra"}, "expected 4 arguments"},
        {"TimidiS4 without /c", {"TimidiS4.exe", "s.mid", "", "12", "L"}, "/c"},
        {"TimidiS4 with /C", {"TimidiS4.exe", "/C", "s.mid", "", "12", "L"}, "/c"},
        {"TimidiCP given /c", {"TimidiCP.exe", "/c", "s.mid", "", "12", "L"}, "expected 4 arguments"},
        {"empty MIDI path", {"TimidiCP.exe", "", "", "12", "L"}, "MIDI file path is empty"},
        {"pid zero", {"TimidiCP.exe", "s.mid", "", "0", "L"}, "process id"},
        {"pid negative", {"TimidiCP.exe", "s.mid", "", "-5", "L"}, "process id"},
        {"pid not a number", {"TimidiCP.exe", "s.mid", "", "12x", "L"}, "process id"},
        {"pid above 32 bits", {"TimidiCP.exe", "s.mid", "", "4294967296", "L"}, "process id"},
        {"empty pid", {"TimidiCP.exe", "s.mid", "", "", "L"}, "process id"},
        {"empty link", {"TimidiCP.exe", "s.mid", "", "12", ""}, "link name"},
        {"link with a slash", {"TimidiCP.exe", "s.mid", "", "12", "../x"}, "link name"},
        {"link with a space", {"TimidiCP.exe", "s.mid", "", "12", "a b"}, "link name"},
        {"link too long", {"TimidiCP.exe", "s.mid", "", "12", longLink.c_str()}, "link name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandLine line;
        std::string error;
        EXPECT_EQ(ParseCommandLine(static_cast<int>(c.argv.size()), c.argv.data(), &line, &error),
                  ParseStatus::Bad);
        // Only a part of the reason is compared, so its wording can change as long as that part
        // stays.
        EXPECT_NE(error.find(c.reasonPart), std::string::npos) << error;
    }
}

TEST(CommandLine, HelpIsNotAnError)
{
    const char* argv[] = {"/x/TimidiS4.exe", "--help"};
    CommandLine line;
    std::string error;
    // Help is answered although the arguments a run needs are absent.
    EXPECT_EQ(ParseCommandLine(2, argv, &line, &error), ParseStatus::Help);
    EXPECT_NE(UsageText(argv[0]).find("TimidiS4.exe /c MIDI-FILE"), std::string::npos);
    // The usage text follows the program name too: TimidiCP must not be told about a switch it
    // refuses.
    EXPECT_EQ(UsageText("TimidiCP.exe").find("/c"), std::string::npos);
}

}  // namespace
}  // namespace velmidi::synth
