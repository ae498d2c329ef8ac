// What velmidi says and returns for bad input: one clear message naming the
// file, a distinct exit status, and no output file left behind.
#include <gtest/gtest.h>

#include "host_runner.h"

namespace velmidi::testing {
namespace {

// Runs velmidi with one fault at a time and checks the exit status, a fragment of stderr and the
// files that remain. The first test sends a table of command lines through one sandbox, so its
// rows share the same good song, text file and folder. The second builds a new sandbox for each
// row, because each row puts a different kind of entry at the same path. In both, the expected
// text is searched for within stderr, so the rest of the message may vary.
TEST(HostErrors, BadInputGetsItsOwnStatusAndMessageAndLeavesNoFile)
{
    struct Case {
        const char* name;
        const char* args;
        int exitCode;
        // A fragment and not the whole message: the "renderer fails" row stops at "(process "
        // because the number after it differs from run to run.
        const char* told;
    };
    // The status tells the kind of fault: 2 for the command line, 3 for a song that cannot be
    // opened, 4 for one that is not MIDI, 5 for the plug-in, 6 for the renderer setting, 7 for a
    // renderer that fails and 8 for the output folder. The row with two faults fixes which one
    // wins: a --from past the end gives 2 even with /bin/false as the renderer, which alone gives
    // 7.
    const Case cases[] = {
        {"missing song", "render absent.mid -o out.wav", 3, "absent.mid: no such file"},
        {"song is a folder", "render folder.mid -o out.wav", 3, "folder.mid is a folder"},
        {"not a MIDI file", "render text.mid -o out.wav", 4, "text.mid is not a Standard MIDI File"},
        {"no plug-in there", "render song.mid -o out.wav --plugin /nonexistent/velmidi.mox", 5,
         "cannot load the plug-in /nonexistent/velmidi.mox"},
        {"plug-in is no library", "render song.mid -o out.wav --plugin text.mid", 5,
         "cannot load the plug-in"},
        {"renderer missing", "render song.mid -o out.wav --set TimidiCPPath=/nonexistent/TimidiS4.exe", 6,
         "/nonexistent/TimidiS4.exe (TimidiCPPath) does not exist"},
        {"renderer set empty", "render song.mid -o out.wav --set TimidiCPPath=", 6, "no renderer is set"},
        {"renderer not a program", "render song.mid -o out.wav --set TimidiCPPath=text.mid", 6,
         "not a program"},
        {"renderer fails", "render song.mid -o out.wav --set TimidiCPPath=/bin/false", 7,
         "could not open song.mid: the renderer /bin/false (process "},
        {"output folder missing", "render song.mid -o nowhere/out.wav", 8,
         "output folder nowhere does not exist"},
        {"output folder is a file", "render song.mid song.mid -d text.mid/out", 8,
         "cannot create the output folder text.mid/out"},
        {"output is the song", "render song.mid -o song.mid", 2, "is the song itself"},
        {"rate out of range", "render song.mid -o out.wav --rate 500000", 2, "--rate"},
        {"several songs, no folder", "render song.mid song.mid", 2, "add -d OUTDIR"},
        {"to before from", "render song.mid -o out.wav --from 1 --to 0.5", 2, "--to must lie after --from"},
        {"from past the end", "render song.mid -o out.wav --from 9", 2, "past the end of song.mid"},
        {"exact without from", "render song.mid -o out.wav --exact", 2, "--exact goes with --from"},
        {"from past the end, renderer fails too",
         "render song.mid -o out.wav --from 9 --set TimidiCPPath=/bin/false", 2, "past the end of song.mid"},
        {"unknown setting", "render song.mid -o out.wav --set Loud=1", 2, "\"Loud\" is not a setting"},
        {"refused setting", "render song.mid -o out.wav --set SkipSilence=2", 2, "use 1 (on) or 0 (off)"},
        {"no command", "", 2, "subcommand"},
        {"unknown command", "rendr song.mid", 2, "there is no command \"rendr\""},
    };
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    // Serves four rows as the wrong kind of file: as a song, a plug-in, a renderer and the parent
    // of an output folder.
    box.WriteText(box.Path("text.mid"), "MIDI? no.\n");
    std::filesystem::create_directories(box.Path("folder.mid"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = box.Run(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.told), std::string::npos) << run.err;
        // No row may write out.wav, so nothing is cleared between rows; a file written by one row
        // would fail the later ones too.
        EXPECT_FALSE(std::filesystem::exists(box.Path("out.wav")));
        EXPECT_TRUE(box.Leftovers(box.Dir()).empty());
        // Compares lengths, not bytes. It matters most for the row whose output is the song, where
        // a render over it would change the size.
        EXPECT_EQ(ReadText(box.Path("song.mid")).size(), OneNoteSong().size());
    }
}

// The plug-in makes its named objects in XDG_RUNTIME_DIR/velmidi; a folder
// there that others could reach, or no folder at all, is refused by name,
// with what to do about it.
TEST(HostErrors, AnUnusableFolderForNamedObjectsIsNamedAndNothingIsWritten)
{
    struct Case {
        const char* name;
        const char* make;  // shell commands in the sandbox, making run/velmidi
        const char* told;
    };
    // The link's target has mode 0700, so only the link itself can be the reason for the refusal.
    // The mode 0777 is set by chmod because mkdir would apply the umask to it.
    const Case cases[] = {
        {"a file", "mkdir -p run && : >run/velmidi", "/run/velmidi is not a folder"},
        {"open to others", "mkdir -p run/velmidi && chmod 0777 run/velmidi",
         "/run/velmidi is open to others (mode 0777)"},
        {"a symbolic link",
         "mkdir -p run elsewhere && chmod 0700 elsewhere && ln -s ../elsewhere run/velmidi",
         "/run/velmidi is a symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostSandbox box;
        box.WriteSong("song.mid", OneNoteSong());
        // The && keeps a failed setup from passing as a refusal: velmidi is then not run, and the
        // shell's status is not the expected 7.
        const RunResult run =
            box.RunScript(std::string(c.make) + " && XDG_RUNTIME_DIR=$PWD/run $V render song.mid -o out.wav");
        EXPECT_EQ(run.exitCode, 7) << run.err;
        // Another renderer would meet the same folder: that is not the advice.
        EXPECT_EQ(run.err.find("TimidiCPPath"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.told), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(box.Path("out.wav")));
        EXPECT_TRUE(box.Leftovers(box.Dir()).empty());
        EXPECT_TRUE(std::filesystem::is_empty(box.Path("tmp")));
    }
}

}  // namespace
}  // namespace velmidi::testing
