// velmidi config and apply: the INI store behind IMoxConfig, checked against
// the plug-in's settings table, never silently overwritten when damaged.
#include <gtest/gtest.h>

#include "host_runner.h"

namespace velmidi::testing {
namespace {

// Runs velmidi config and apply as separate processes and checks the settings file they leave
// between runs, so a value must really reach the disk to be read back. Some tests store values
// through config set; others write the file by hand to give it contents the command would not
// produce. A refused value gives status 2 and a damaged file 9, and in both cases the file must
// keep its text.
TEST(HostConfig, SetValuesAreSavedAndReadBack)
{
    HostSandbox box;
    ASSERT_EQ(box.Run("config set SkipSilence 1").exitCode, 0);
    ASSERT_EQ(box.Run("config set MultiportMode 0").exitCode, 0);
    ASSERT_EQ(box.Run("config set TimidiCPPath /opt/timidi/TimidiCP.exe").exitCode, 0);

    const std::string file = ReadText(box.SettingsFile());
    // The keys stand in the order they were set, under one section header.
    EXPECT_NE(file.find("[General]\nSkipSilence=1\nMultiportMode=0\nTimidiCPPath=/opt/timidi/TimidiCP.exe\n"),
              std::string::npos)
        << file;
    EXPECT_EQ(box.Run("config get SkipSilence").out, "1\n");
    EXPECT_EQ(box.Run("config get MultiportMode").out, "0\n");
    EXPECT_EQ(box.Run("config get SampleRate").out, "44100\n");  // the table's default

    const RunResult list = box.Run("config list");
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_NE(list.out.find("SkipSilence=1   (stored)"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("SampleRate=44100   (default)"), std::string::npos) << list.out;
    // Setting a stored key again must replace its line: a key that stood twice would make the file
    // count as damaged.
    EXPECT_EQ(box.Run("config set SkipSilence 0").exitCode, 0);
    EXPECT_EQ(box.Run("config get SkipSilence").out, "0\n");
    // No helper file may stay beside the settings after the saves.
    EXPECT_TRUE(box.Leftovers(box.SettingsFile().parent_path()).empty());
}

TEST(HostConfig, UnsetRendererFallsBackToTheOneBesideTheHostWithoutSavingIt)
{
    HostSandbox box;
    const RunResult get = box.Run("config get TimidiCPPath");
    EXPECT_EQ(get.exitCode, 0);
    EXPECT_NE(get.out.find("/TimidiS4.exe\n"), std::string::npos) << get.out;
    // Looking up a default must not create the file, or the renderer's present path would be fixed
    // as a stored choice.
    EXPECT_FALSE(std::filesystem::exists(box.SettingsFile()));
}

TEST(HostConfig, RefusedValuesSayWhatIsAllowedAndChangeNothing)
{
    struct Case {
        const char* name;
        const char* args;
        const char* told;
    };
    // The first two texts are pieces of the list of allowed values, one entry each. The others
    // check that the message leads on, to the apply command or to the names that do exist.
    const Case cases[] = {
        {"choice outside its values", "config set MultiportMode 2", "-1  "},
        {"rate outside its values", "config set SampleRate 96000", "-48000  "},
        {"bool other than 0 or 1", "config set SkipSilence yes", "use 1 (on) or 0 (off)"},
        {"an action", "config set ExecTimidiS4 1", "velmidi apply ExecTimidiS4"},
        {"an unknown key", "config set Volume 3", "the settings are: TimidiCPPath, MultiportMode"},
        {"get of an unknown key", "config get Volume", "not a setting of the plug-in"},
        {"apply of a value", "apply MultiportMode", "ExecTimidiS4"},
    };
    HostSandbox box;
    // Stores a value first, so that a refused set which rewrote or emptied the file would show in
    // the comparison.
    ASSERT_EQ(box.Run("config set SkipSilence 1").exitCode, 0);
    const std::string before = ReadText(box.SettingsFile());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = box.Run(c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(c.told), std::string::npos) << run.err;
        EXPECT_EQ(ReadText(box.SettingsFile()), before);
    }
}

TEST(HostConfig, DamagedFileIsReportedWithItsLineAndNeverOverwritten)
{
    struct Case {
        const char* name;
        const char* text;
        const char* where;
    };
    const Case cases[] = {
        {"line without '='", "[General]\nSkipSilence=1\nMultiportMode\n",
         "settings.ini:3: expected Key=Value"},
        {"value before a section", "; note\nSkipSilence=1\n",
         "settings.ini:2: setting \"SkipSilence\" comes before"},
        {"broken section header", "[General\n", "settings.ini:1: a section header"},
        {"key set twice", "[General]\nSkipSilence=1\nSkipSilence=0\n",
         "settings.ini:3: \"SkipSilence\" is set twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostSandbox box;
        box.WriteText(box.SettingsFile(), c.text);
        // A read, a write and a render all stop at the damaged file. nothing.mid does not exist,
        // yet the status is 9, so the settings are read before the song is looked for.
        for (const char* args : {"config list", "config set SkipSilence 0", "render nothing.mid"}) {
            const RunResult run = box.Run(args);
            EXPECT_EQ(run.exitCode, 9) << args;
            EXPECT_NE(run.err.find(c.where), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("velmidi config reset"), std::string::npos) << run.err;
        }
        // Compared after all three commands, so that none of them can have repaired or rewritten
        // the file.
        EXPECT_EQ(ReadText(box.SettingsFile()), c.text);
        // Reset removes the file instead of writing defaults into it, and the next get answers
        // from the table again.
        EXPECT_EQ(box.Run("config reset").exitCode, 0);
        EXPECT_FALSE(std::filesystem::exists(box.SettingsFile()));
        EXPECT_EQ(box.Run("config get SkipSilence").out, "0\n");
    }
}

TEST(HostConfig, OtherSectionsSurviveASet)
{
    HostSandbox box;
    // General comes second here, so the new key has to go to the end of that section and not
    // simply into the first one.
    box.WriteText(box.SettingsFile(), "[Player]\nVolume=7\n\n[General]\nSampleRate=48000\n");
    ASSERT_EQ(box.Run("config set SkipSilence 1").exitCode, 0);
    const std::string file = ReadText(box.SettingsFile());
    EXPECT_NE(file.find("[Player]\nVolume=7\n"), std::string::npos) << file;
    EXPECT_NE(file.find("[General]\nSampleRate=48000\nSkipSilence=1\n"), std::string::npos) << file;
}

TEST(HostApply, ActionWithoutARendererFolderSaysWhatToSet)
{
    HostSandbox box;
    // A bare name, as an older velmidi stored it: no folder. Set now, it is made absolute.
    box.WriteText(box.SettingsFile(), "[General]\nTimidiCPPath=TimidiS4.exe\n");
    const RunResult run = box.Run("apply OpenTimidi95Folder");
    // The action itself is known, so the status is 6 and not the 2 given for a wrong argument; the
    // message must name the setting to change.
    EXPECT_EQ(run.exitCode, 6);
    EXPECT_NE(run.err.find("TimidiCPPath"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace velmidi::testing
