// Without a display the prompt fails to show: answer 0, which counts as No.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/test_seam.h"
#include "platform_test_util.h"

namespace velmidi::platform {
namespace {

class SavedVariable {
public:
    explicit SavedVariable(const char* name) : name_(name)
    {
        const char* value = std::getenv(name);
        had_ = value != nullptr;
        if (had_) value_ = value;
        unsetenv(name);
    }
    ~SavedVariable()
    {
        if (had_) setenv(name_, value_.c_str(), 1);
    }

private:
    const char* name_;
    bool had_;
    std::string value_;
};

TEST(PromptPosixTest, NoDisplayFailsToShow)
{
    test::SetPromptSeam({false, 0, 0});
    SavedVariable x11("DISPLAY");
    SavedVariable wayland("WAYLAND_DISPLAY");
    EXPECT_EQ(ShowMessageBox(u"text", u"velmidi.mox", kMbYesNo | kMbIconQuestion), 0);
}

}  // namespace
}  // namespace velmidi::platform
