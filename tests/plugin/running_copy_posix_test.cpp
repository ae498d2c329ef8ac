// A start action while the program already runs, on a desktop whose window
// manager is a stand-in wmctrl: the real POSIX backend lists the windows,
// reads each process's image and activates the window chosen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "loaded_module_fixture.h"
#include "mox/mox.h"
#include "platform/platform.h"
#include "plugin_test_util.h"

namespace velmidi::plugin {
namespace {

class RunningCopyTest : public testing::LoadedModuleTest {
protected:
    void SetUp() override
    {
        LoadedModuleTest::SetUp();
        // A fatal failure in the base SetUp ends only that function, so it has to be asked for
        // here before the fixture goes on.
        if (HasFatalFailure()) return;
        ASSERT_FALSE(folder_.Path().empty());
        store_.Store().SetStr(u"General", u"TimidiCPPath", folder_.Child("TimidiCP.exe").c_str());
        ASSERT_TRUE(testing::InstallFakeTimidi95(folder_.Path()));
        std::filesystem::create_directory(desktop());
        std::filesystem::copy_file(FAKE_WMCTRL_PATH, desktop() / "wmctrl");
        const char* path = std::getenv("PATH");
        // getenv gives null when PATH is not set, and a string must not be built from null. The
        // copy is also needed because setenv may invalidate the pointer.
        savedPath_ = path == nullptr ? "" : path;
        setenv("PATH", (desktop().string() + ":" + savedPath_).c_str(), 1);
    }
    void TearDown() override
    {
        setenv("PATH", savedPath_.c_str(), 1);
        LoadedModuleTest::TearDown();
        // The copy was told to stay and does not have to end by itself, so it is terminated and
        // waited for before its handle is closed. A test that started none leaves the handle null.
        if (running_.process != nullptr) {
            platform::TerminateProcess(running_.process, 1);
            platform::WaitAny(&running_.process, 1, platform::kInfinite);
            platform::CloseHandle(running_.process);
        }
    }

    std::filesystem::path desktop() const { return folder_.Path() / "desktop"; }

    // A copy of the stand-in that keeps running, started from folder.
    void StartRunningCopy(const std::filesystem::path& folder)
    {
        // SetUp has already installed the program in the scratch folder itself; any other folder
        // must be created and filled first.
        if (folder != folder_.Path()) {
            std::filesystem::create_directory(folder);
            ASSERT_TRUE(testing::InstallFakeTimidi95(folder));
        }
        // Kept in a named string because argv and the call below both use pointers into it.
        const std::u16string program = (folder / "Timidi95.exe").u16string();
        const char16_t* argv[] = {program.c_str(), u"--stay"};
        ASSERT_TRUE(platform::SpawnHidden(program.c_str(), nullptr, argv, 2, &running_));
    }

    // The window manager's list: one line per window, "%pid" for the running copy.
    void ShowWindows(const std::vector<std::string>& lines)
    {
        // Opening the file this way empties it, so each call replaces the whole list.
        std::ofstream out(desktop() / "windows.txt", std::ios::binary);
        for (std::string line : lines) {
            const auto mark = line.find("%pid");
            // The process id is known only after StartRunningCopy, which therefore has to come
            // before ShowWindows. Just the first mark in a line is replaced.
            if (mark != std::string::npos) line.replace(mark, 4, std::to_string(running_.processId));
            out << line << '\n';
        }
    }

    std::vector<std::string> Activations() const
    {
        std::vector<std::string> lines;
        // If the file does not exist the loop reads no line, and the empty result means that
        // nothing was activated.
        std::ifstream in(desktop() / "activations.txt");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    testing::ScratchFolder folder_;
    platform::ProcessInfo running_{};
    std::string savedPath_;
};

TEST_F(RunningCopyTest, TheRunningCopysWindowIsBroughtForwardInsteadOfAStart)
{
    StartRunningCopy(folder_.Path());
    const std::string ownPid = std::to_string(platform::CurrentProcessId());
    // Window 1 has no process, window 2 belongs to this test program, whose image is another file,
    // and window 3 fits but has a plain title. Windows 4 and 5 both fit and show the name, so the
    // first of them, 0x00a00004, is chosen.
    ShowWindows({
        "0x00a00001  0 0      N/A Timidi95",
        "0x00a00002  0 " + ownPid + " host Timidi95",
        "0x00a00003 -1 %pid   host plain title",
        "0x00a00004  0 %pid   host Timidi95 - Settings",
        "0x00a00005  0 %pid   host Timidi95 again",
    });
    EXPECT_EQ(module_->ApplySetting(u"General", u"ExecTimidi95", 0, 0, u""), 0);
    EXPECT_EQ(Activations(), std::vector<std::string>{"activate 0x00a00004"});
    // The running copy was started with --stay and must leave no record of its own, so the file
    // would come from a second start.
    EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "started.txt"));
}

TEST_F(RunningCopyTest, WithoutATellingTitleTheLastWindowOfTheCopyIsBroughtForward)
{
    StartRunningCopy(folder_.Path());
    // The third window has the telling title but process 0, so it is passed over; of the copy's
    // own two windows the later one is taken.
    ShowWindows({
        "0x00b00001  0 %pid   host first",
        "0x00b00002  0 %pid   host second",
        "0x00b00003  0 0      host Timidi95",
    });
    EXPECT_EQ(module_->ApplySetting(u"General", u"ExecTimidi95", 0, 0, u""), 0);
    EXPECT_EQ(Activations(), std::vector<std::string>{"activate 0x00b00002"});
}

TEST_F(RunningCopyTest, ACopyRunningFromAnotherFolderIsNotTheOneMeant)
{
    // The title and file name match, yet the image lies in a subfolder of the configured folder,
    // so the copy does not count and a new one is started.
    StartRunningCopy(folder_.Path() / "elsewhere");
    ShowWindows({"0x00c00001  0 %pid   host Timidi95"});
    EXPECT_EQ(module_->ApplySetting(u"General", u"ExecTimidi95", 0, 0, u""), 0);
    // The new copy writes its record from another process, after ApplySetting may have returned,
    // so it has to be waited for.
    const std::vector<std::string> record = testing::WaitForStartRecord(folder_.Path());
    ASSERT_FALSE(record.empty()) << "no new copy was started from the configured folder";
    EXPECT_EQ(std::filesystem::path(record[0]), folder_.Path() / "Timidi95.exe");
    EXPECT_TRUE(Activations().empty());
}

}  // namespace
}  // namespace velmidi::plugin
