// Which running copy a start action brings forward, over a fake desktop: the
// window seam stands in for the system's windows, processes and focus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosting/settings_store.h"
#include "platform/platform.h"
#include "platform/test_seam.h"
#include "plugin/setting_actions.h"
#include "plugin_test_util.h"
#include "support/printable.h"

namespace velmidi::plugin {
namespace {

using platform::test::FakeWindow;
using platform::test::WindowSeam;

// What the fake process reports as its program: the file in the configured folder, a file of the
// same name in a subfolder, or no path at all, which ShowDesktop passes as a null pointer.
enum class Image { Target, SameNameElsewhere, Unreadable };

struct Shown {
    std::uint32_t processId;
    const char16_t* title;
    Image image;
};

// The desktop is process-wide state behind the window seam. SetUp clears the recorded history,
// each test installs its windows before it calls the action, and TearDown switches the seam off
// again.
class RendererWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder_.Path().empty());
        target_ = folder_.Child("Timidi95.exe");
        elsewhere_ = folder_.Child("other") + platform::PathSeparator() + u"Timidi95.exe";
        // The stored path names TimidiCP.exe while the tests ask for other programs: only its
        // folder is used, and the file name comes from the action.
        store_.SetStr(u"General", u"TimidiCPPath", folder_.Child("TimidiCP.exe").c_str());
        platform::test::ResetWindowHistory();
    }
    // This runs before the fixture's members are destroyed, so the seam no longer points into
    // windows_ when that vector goes.
    void TearDown() override { platform::test::SetWindowSeam(WindowSeam{false, nullptr, 0, false, false}); }

    void ShowDesktop(const std::vector<Shown>& shown, bool imageQueryMissing = false,
                     bool attachFails = false)
    {
        windows_.clear();
        for (const Shown& s : shown) {
            const char16_t* image = s.image == Image::Target              ? target_.c_str()
                                    : s.image == Image::SameNameElsewhere ? elsewhere_.c_str()
                                                                          : nullptr;
            // An entry for process 2 gets 20 as its second value, the same pair that the test with
            // two programs writes by hand.
            windows_.push_back(FakeWindow{s.processId, s.processId * 10, s.title, image});
        }
        // The seam is handed the address of the array, which is why windows_ is a member and not a
        // local. Changing the vector afterwards calls for setting the seam again.
        platform::test::SetWindowSeam(WindowSeam{true, windows_.data(), static_cast<int>(windows_.size()),
                                                 imageQueryMissing, attachFails});
    }

    testing::ScratchFolder folder_;
    host::SettingsStore store_{std::filesystem::path()};  // no settings file: in memory alone
    std::u16string target_;
    std::u16string elsewhere_;
    std::vector<FakeWindow> windows_;
};

// The title has 250 + 8 = 258 characters. The first 255 end in "Timid", so the base name is not
// found in the part that is read. The string lives at namespace scope, so the pointer taken from
// it in the table stays valid.
const std::u16string kLongTitle = std::u16string(250, u'x') + u"Timidi95";

TEST_F(RendererWindowTest, ChoosesTheWindowTheUserMeans)
{
    struct Case {
        const char* name;
        std::vector<Shown> desktop;
        int wantActivated;  // window index, -1 = a new copy started
    };
    // In the first row window 0 has the wrong image and window 1 a title that tells nothing;
    // windows 2 and 3 both fit, and the earlier one wins. Without a telling title the last match
    // wins instead: in the third row that is window 2, since window 3 comes later but its image
    // cannot be read.
    const Case cases[] = {
        {"first matching window whose title shows the base name",
         {{1, u"Timidi95", Image::SameNameElsewhere},
          {2, u"untitled", Image::Target},
          {2, u"Timidi95 - Settings", Image::Target},
          {3, u"Timidi95", Image::Target}},
         2},
        {"a .mid file name in the title, in any case, counts too",
         {{2, u"idle", Image::Target},
          {2, u"SONG.MID - playing", Image::Target},
          {2, u"Timidi95", Image::Target}},
         1},
        {"the last matching window when no title shows either",
         {{2, u"first", Image::Target},
          {1, u"Timidi95", Image::SameNameElsewhere},
          {3, u"second", Image::Target},
          {4, u"", Image::Unreadable}},
         2},
        {"the base name is compared with case",
         {{2, u"timidi95", Image::Target}, {2, u"plain", Image::Target}},
         1},
        {"only the first 255 characters of a title are read",
         {{2, kLongTitle.c_str(), Image::Target}, {2, u"plain", Image::Target}},
         1},
        {"a program of the same name in another folder is not matched",
         {{1, u"Timidi95", Image::SameNameElsewhere}},
         -1},
        {"a process that cannot be opened is passed over",
         {{1, u"Timidi95", Image::Unreadable}, {2, u"plain", Image::Target}},
         1},
        {"a window without a process is passed over",
         {{0, u"Timidi95", Image::Target}, {2, u"plain", Image::Target}},
         1},
        {"no windows at all", {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The history adds up across calls, so without this the count of attaches would include
        // earlier rows.
        platform::test::ResetWindowHistory();
        ShowDesktop(c.desktop);
        const StartOutcome outcome = StartOrActivate(&store_, u"Timidi95.exe");
        const auto history = platform::test::GetWindowHistory();
        EXPECT_EQ(history.activated, c.wantActivated);
        if (c.wantActivated < 0) {
            EXPECT_EQ(outcome, StartOutcome::Started);
            EXPECT_EQ(history.attaches, 0);
        } else {
            EXPECT_EQ(outcome, StartOutcome::Activated);
            // The input is borrowed for the switch and given back.
            EXPECT_EQ(history.attaches, 1);
            EXPECT_EQ(history.detaches, 1);
        }
    }
}

// The matching window is there, but the input cannot be attached. The attempt is counted, no
// detach follows because nothing was attached, and the failure does not fall back to starting a
// second copy.
TEST_F(RendererWindowTest, AFailedAttachActivatesNothingAndStartsNothing)
{
    ShowDesktop({{2, u"Timidi95", Image::Target}}, false, true);
    EXPECT_EQ(StartOrActivate(&store_, u"Timidi95.exe"), StartOutcome::AttachFailed);
    const auto history = platform::test::GetWindowHistory();
    EXPECT_EQ(history.activated, -1);
    EXPECT_EQ(history.attaches, 1);
    EXPECT_EQ(history.detaches, 0);
}

TEST_F(RendererWindowTest, WithoutAWayToReadProcessImagesTheProgramIsStartedAnew)
{
    // This test waits for the record of a real start, so the program has to exist in the folder
    // before the action runs.
    ASSERT_TRUE(testing::InstallFakeTimidi95(folder_.Path()));
    // The window would match by both image and title; the missing image query is the one thing
    // that keeps it from being chosen.
    ShowDesktop({{2, u"Timidi95", Image::Target}}, true);
    EXPECT_EQ(StartOrActivate(&store_, u"Timidi95.exe"), StartOutcome::Started);
    EXPECT_EQ(platform::test::GetWindowHistory().activated, -1);
    const std::vector<std::string> record = testing::WaitForStartRecord(folder_.Path());
    ASSERT_EQ(record.size(), 1u) << "started once, with no arguments";
    EXPECT_EQ(std::filesystem::path(record[0]), folder_.Path() / "Timidi95.exe");
}

TEST_F(RendererWindowTest, TheProgramLookedForIsTheOneTheActionNames)
{
    const std::u16string s4 = folder_.Child("TimidiS4.exe");
    // Both programs run from the configured folder, so the file name alone separates them. Window
    // 0 would be activated if the name passed to the action were ignored. The list is written by
    // hand because Image has no value for a second program.
    windows_ = {FakeWindow{2, 20, u"Timidi95", target_.c_str()}, FakeWindow{3, 30, u"TimidiS4", s4.c_str()}};
    platform::test::SetWindowSeam(WindowSeam{true, windows_.data(), 2, false, false});
    EXPECT_EQ(StartOrActivate(&store_, u"TimidiS4.exe"), StartOutcome::Activated);
    EXPECT_EQ(platform::test::GetWindowHistory().activated, 1);
}

TEST_F(RendererWindowTest, NoUsableRendererPathDoesNothing)
{
    // A window that would match is shown, so that the lack of an activation comes from the path
    // and not from an empty desktop.
    ShowDesktop({{2, u"Timidi95", Image::Target}});
    // The second path is not empty but has no separator, so no folder can be taken from it.
    const char16_t* paths[] = {u"", u"TimidiCP.exe"};
    for (const char16_t* path : paths) {
        SCOPED_TRACE(testing::Printable(path));
        store_.SetStr(u"General", u"TimidiCPPath", path);
        EXPECT_EQ(StartOrActivate(&store_, u"Timidi95.exe"), StartOutcome::NoFolder);
        EXPECT_FALSE(OpenRendererFolder(&store_));
    }
    const auto history = platform::test::GetWindowHistory();
    EXPECT_EQ(history.activated, -1);
    EXPECT_EQ(history.attaches, 0);
}

TEST_F(RendererWindowTest, TheRendererFolderEndsWithItsSeparator)
{
    char16_t folder[kFolderUnits];
    ASSERT_TRUE(ReadRendererFolder(&store_, folder));
    // Child("") is expected to be the folder with a separator at its end; the next check looks at
    // that last character itself instead of relying on the helper.
    EXPECT_EQ(std::u16string(folder), folder_.Child(""));
    EXPECT_EQ(std::u16string(folder).back(), platform::PathSeparator());
}

}  // namespace
}  // namespace velmidi::plugin
