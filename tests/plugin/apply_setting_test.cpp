// ApplySetting through the loaded module: changed values reach the host's
// store as they came, and the action keys are carried out instead.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "loaded_module_fixture.h"
#include "mox/mox.h"
#include "plugin_test_util.h"
#include "support/fake_host.h"
#include "support/printable.h"

namespace velmidi::plugin {
namespace {

using testing::Printable;

class ApplySettingTest : public testing::LoadedModuleTest {
protected:
    void SetUp() override
    {
        LoadedModuleTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_FALSE(folder_.Path().empty());
    }

    testing::ScratchFolder folder_;
};

TEST_F(ApplySettingTest, EverythingButTheActionsIsHandedToTheStoreVerbatim)
{
    struct Case {
        const char* name;
        const char16_t* section;
        const char16_t* key;
        const char16_t* value;
    };
    const Case cases[] = {
        {"a value of the table", u"General", u"MultiportMode", u"1"},
        {"an action key in a lower-case section", u"general", u"ExecTimidiS4", u""},
        {"an action key in another section", u"Other", u"OpenTimidi95Folder", u"x"},
        {"an action key in another case", u"General", u"exectimidi95", u"1"},
        {"a key the table does not have", u"General", u"Volume", u"  7 "},
        {"a path with non-ASCII text", u"General", u"TimidiCPPath", u"/opt/音源/TimidiS4.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = store_.SetStrLog().size();
        EXPECT_EQ(module_->ApplySetting(c.section, c.key, 11, 22, c.value), 2);
        const auto log = store_.SetStrLog();
        ASSERT_EQ(log.size(), before + 1);
        EXPECT_EQ(log.back().section, c.section);
        EXPECT_EQ(log.back().key, c.key);
        EXPECT_EQ(log.back().value, c.value) << Printable(log.back().value);
    }
    // Handing on never reads the renderer path, so nothing was started either.
    EXPECT_EQ(store_.GetStrCount(), 0);
}

TEST_F(ApplySettingTest, TheActionsAreCarriedOutAndWriteNothing)
{
    // A configured folder without the programs: each action runs, and finds nothing to start.
    store_.Store().SetStr(u"General", u"TimidiCPPath", folder_.Child("TimidiCP.exe").c_str());
    const char16_t* actions[] = {u"ExecTimidiS4", u"ExecTimidi95", u"OpenTimidi95Folder"};
    for (const char16_t* key : actions) {
        SCOPED_TRACE(Printable(key));
        const int readsBefore = store_.GetStrCount();
        EXPECT_EQ(module_->ApplySetting(u"General", key, 0, 0, u"1"), 0);
        EXPECT_EQ(store_.GetStrCount(), readsBefore + 1) << "the renderer path is read once";
    }
    EXPECT_EQ(store_.WriteCount(), 0);
    EXPECT_TRUE(store_.SetStrLog().empty());
}

TEST_F(ApplySettingTest, WithoutAUsableRendererPathTheActionsStillGiveZero)
{
    // That nothing is started then is shown where the outcome can be seen,
    // over the window seam; here the module's answer and the store matter.
    const char16_t* paths[] = {u"", u"Timidi95.exe"};
    const char16_t* actions[] = {u"ExecTimidiS4", u"ExecTimidi95", u"OpenTimidi95Folder"};
    for (const char16_t* path : paths) {
        store_.Store().SetStr(u"General", u"TimidiCPPath", path);
        for (const char16_t* key : actions) {
            SCOPED_TRACE(Printable(path) + " " + Printable(key));
            EXPECT_EQ(module_->ApplySetting(u"General", key, 0, 0, u""), 0);
        }
    }
    EXPECT_EQ(store_.WriteCount(), 0);
}

TEST_F(ApplySettingTest, StartTimidi95StartsTheProgramOfTheConfiguredFolder)
{
    ASSERT_TRUE(testing::InstallFakeTimidi95(folder_.Path()));
    store_.Store().SetStr(u"General", u"TimidiCPPath", folder_.Child("TimidiCP.exe").c_str());
    EXPECT_EQ(module_->ApplySetting(u"General", u"ExecTimidi95", 0, 0, u""), 0);
    const std::vector<std::string> record = testing::WaitForStartRecord(folder_.Path());
    ASSERT_FALSE(record.empty()) << "Timidi95.exe was not started";
    EXPECT_EQ(std::filesystem::path(record[0]), folder_.Path() / "Timidi95.exe");
    EXPECT_EQ(record.size(), 1u) << "started with no arguments";
    EXPECT_EQ(store_.WriteCount(), 0);
}

}  // namespace
}  // namespace velmidi::plugin
