// Settings as people type them: KEY VALUE or KEY=VALUE, any case, a typo
// answered with the nearest key, relative renderer paths stored absolute;
// config list telling what the plug-in will ignore; info's English glosses;
// the action buttons saying what they did on Linux.
#include <gtest/gtest.h>

#include "host_runner.h"

namespace velmidi::testing {
namespace {

namespace fs = std::filesystem;

// Each case checks two things: the command succeeds, and the settings file then holds the key in
// its proper spelling. So "config set multiportmode 1" must store MultiportMode=1, not the
// spelling that was typed. The newline at the end of each expected text pins the whole value:
// MultiportMode=10 would not match MultiportMode=1.
TEST(HostSettingsWords, KeyValueInEitherFormAndAnyCase)
{
    struct Case {
        const char* args;
        const char* stored;
    };
    const Case cases[] = {
        {"config set MultiportMode=0", "MultiportMode=0\n"},
        {"config set multiportmode 1", "MultiportMode=1\n"},
        {"config set SAMPLERATE=48000", "SampleRate=48000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // The sandbox is made inside the loop, so a value stored by one case is not there to help
        // the next.
        HostSandbox box;
        const RunResult run = box.Run(c.args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(ReadText(box.SettingsFile()).find(c.stored), std::string::npos)
            << ReadText(box.SettingsFile());
    }
}

TEST(HostSettingsWords, AMistypedKeyGetsTheNearestOne)
{
    struct Case {
        const char* args;
        const char* suggestion;
    };
    // With case ignored, the first three typos are one letter away from a real key.
    // OpenTimidiFolder lacks both digits of 95, so the search for the nearest key has to accept a
    // distance of two as well.
    const Case cases[] = {
        {"config set SampleRat 48000", "did you mean SampleRate?"},
        {"config get MultiPortMod", "did you mean MultiportMode?"},
        {"render song.mid --set SkipSilense=1", "did you mean SkipSilence?"},
        {"apply OpenTimidiFolder", "did you mean OpenTimidi95Folder?"},
    };
    // One sandbox serves all the cases, because every command here is expected to be refused. The
    // song is there for the render case, so that the key is the only thing wrong with it.
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult run = box.Run(c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(c.suggestion), std::string::npos) << run.err;
    }
    // The search must also know when to stay silent: Volume resembles no key, and a suggestion
    // here would mislead.
    const RunResult far = box.Run("config set Volume 3");
    EXPECT_EQ(far.err.find("did you mean"), std::string::npos) << far.err;
}

TEST(HostSettingsWords, SetWithASpaceSaysHowToWriteIt)
{
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    // The shell hands over SkipSilence and 1 as two arguments, so --set receives a key without a
    // value. The message has to repeat the key that was typed, and the run must stop before
    // out.wav is written.
    const RunResult run = box.Run("render song.mid --set SkipSilence 1 -o out.wav");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("write --set SkipSilence=VALUE"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(box.Path("out.wav")));
}

TEST(HostSettingsWords, ARelativeRendererPathIsStoredAbsolute)
{
    HostSandbox box;
    fs::create_directories(box.Path("timidi"));
    box.WriteText(box.Path("timidi/TimidiS4.exe"), "#!/bin/sh\n");
    const RunResult run = box.Run("config set TimidiCPPath timidi/../timidi/TimidiS4.exe");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The expected path is built from the sandbox folder, so a match needs both steps: the typed
    // path resolved against the folder the host runs in, and the "timidi/.." pair folded away.
    const std::string stored = "TimidiCPPath=" + (box.Dir() / "timidi" / "TimidiS4.exe").string() + "\n";
    EXPECT_NE(ReadText(box.SettingsFile()).find(stored), std::string::npos) << ReadText(box.SettingsFile());
}

TEST(HostSettingsWords, ConfigListFlagsWhatThePluginWillIgnore)
{
    HostSandbox box;
    box.WriteText(box.Path("not-a-program"), "text");
    // The file is written directly, without config set, to plant one bad value of each kind: a
    // number the plug-in does not accept, text in place of a number, a switch that is neither 0
    // nor 1, and a path to a file that is not a program.
    box.WriteText(box.SettingsFile(),
                  "[General]\nMultiportMode=7\nSampleRate=fast\nSkipSilence=5\nTimidiCPPath=" +
                      box.Path("not-a-program").string() + "\n");
    const RunResult run = box.Run("config list");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // These texts stop before the closing bracket, so the wording after them is left open.
    // MultiportMode and SampleRate are reported with a replacement value, while SkipSilence=5
    // still counts as on and is read as 1.
    for (const char* told : {"MultiportMode=7   (stored; the plug-in uses -1",
                             "SampleRate=fast   (stored; the plug-in uses 44100",
                             "SkipSilence=5   (stored; the plug-in reads it as 1",
                             "not-a-program   (stored; it is not a program"})
        EXPECT_NE(run.out.find(told), std::string::npos) << told << "\n" << run.out;
    // The opposite case: for an acceptable value the bracket closes right after "stored", so no
    // remark may follow.
    box.WriteText(box.SettingsFile(), "[General]\nMultiportMode=0\n");
    EXPECT_NE(box.Run("config list").out.find("MultiportMode=0   (stored)\n"), std::string::npos);
}

TEST(HostSettingsWords, InfoGlossesThePluginsOwnTexts)
{
    HostSandbox box;
    const RunResult run = box.Run("info");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The glosses stand in brackets, and the third from the end of a setting's text may hold
    // brackets of its own, hence the double one after "ignored". The last text is a description on
    // an indented line and has none.
    for (const char* gloss : {"(General settings of velmidi.mox.)", "(path of TimidiCP/TimidiS4)",
                              "(decide automatically)", "(44100 Hz (the host's request ignored))",
                              "    : When on, the silence before the first note is skipped"})
        EXPECT_NE(run.out.find(gloss), std::string::npos) << gloss;
}

TEST(HostApply, OnLinuxTheActionsSayWhatTheyDid)
{
    HostSandbox box;
    // The renderer beside the host is velmidi's own: it has no settings program.
    const RunResult s4 = box.Run("apply ExecTimidiS4");
    // Having no settings program to start is an answer, not a failure, so the exit code stays 0.
    EXPECT_EQ(s4.exitCode, 0) << s4.err;
    EXPECT_NE(s4.out.find("velmidi's own renderer, which has no settings program"), std::string::npos)
        << s4.out;
    const RunResult t95 = box.Run("apply ExecTimidi95");
    EXPECT_NE(t95.out.find("there is no Timidi95.exe"), std::string::npos) << t95.out;

    fs::create_directories(box.Path("empty"));
    // PATH names only an empty folder, so no xdg-open can be found whatever the machine has
    // installed. The assignment holds for this one command.
    const RunResult bare = box.RunScript("PATH=\"$PWD/empty\" $V apply OpenTimidi95Folder");
    EXPECT_EQ(bare.exitCode, 2);
    EXPECT_NE(bare.err.find("apt-get install xdg-utils"), std::string::npos) << bare.err;

    // A stand-in xdg-open writes down the folder it was given.
    fs::create_directories(box.Path("tools"));
    box.WriteText(box.Path("tools/xdg-open"), "#!/bin/sh\necho \"$1\" > \"$OPENED\"\n");
    // Without the execute permission the shell script would not be run as a program.
    fs::permissions(box.Path("tools/xdg-open"), fs::perms::owner_all);
    // The opener may still be writing when the host returns, so the loop polls for a non-empty
    // file, 100 times 0.1 s or about 10 s at most. It runs only if apply succeeded, so a failing
    // apply still gives the script its exit code.
    const RunResult open = box.RunScript(
        "OPENED=\"$PWD/opened\" PATH=\"$PWD/tools:$PATH\" $V apply OpenTimidi95Folder && "
        "for i in $(seq 100); do [ -s opened ] && break; sleep 0.1; done");
    EXPECT_EQ(open.exitCode, 0) << open.err;
    EXPECT_NE(open.out.find("opened "), std::string::npos) << open.out;
    // A loop that runs out of time also ends with 0, so this check is the one that notices an
    // opener that was never called.
    EXPECT_NE(ReadText(box.Path("opened")).find("/bin/"), std::string::npos);
}

}  // namespace
}  // namespace velmidi::testing
