// The prompt on a POSIX desktop: a dialog program found on PATH when a
// display is set, its exit mapped to Yes/No, ended by PostQuit; without a
// display or a program it fails to show (answer 0, which counts as No).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "child_process.h"
#include "platform/test_seam.h"

namespace velmidi::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kStyle = kMbYesNo | kMbIconQuestion | kMbTaskModal | kMbTopmost;

// Sets (or, with null, removes) a variable for one test and puts it back.
class ScopedVariable {
public:
    // The name is kept as a pointer, so it must outlive this object; the callers pass string
    // literals.
    ScopedVariable(const char* name, const char* value) : name_(name)
    {
        const char* old = std::getenv(name);
        // An unset variable and an empty one are different states, and this flag lets the
        // destructor restore the right one.
        had_ = old != nullptr;
        // The old value is copied because the pointer from getenv may become invalid once setenv
        // or unsetenv changes the variable.
        if (had_) old_ = old;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedVariable()
    {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    bool had_;
    std::string old_;
};

// A folder with the test child under a dialog program's name, alone on PATH.
class FakeDesktop {
public:
    // Members are initialised in the order of their declaration, so the folder exists and out_ is
    // known before the variables that refer to them are set. The variables are restored only after
    // the destructor body has removed the folder.
    explicit FakeDesktop(const char* program, const char* exit)
        : folder_(testing::ScratchPath("desktop")),
          out_(folder_ / "dialog_args"),
          made_(fs::create_directory(folder_)),
          path_("PATH", folder_.c_str()),
          display_("DISPLAY", ":velmidi-test"),
          wayland_("WAYLAND_DISPLAY", nullptr),
          outVariable_("VELMIDI_FAKE_DIALOG_OUT", out_.c_str()),
          exitVariable_("VELMIDI_FAKE_DIALOG_EXIT", exit)
    {
        // The link is the only entry on PATH, so the lookup can find just the program the test
        // names, even on a machine with real dialog programs installed.
        fs::create_symlink(VELMIDI_PLATFORM_CHILD, folder_ / program);
    }
    ~FakeDesktop()
    {
        std::error_code error;
        // The error_code form keeps a failed removal from throwing out of the destructor. The link
        // is removed, not the program it points to.
        fs::remove_all(folder_, error);
    }
    const fs::path& Out() const { return out_; }

private:
    fs::path folder_;
    fs::path out_;
    bool made_;
    ScopedVariable path_, display_, wayland_, outVariable_, exitVariable_;
};

std::string Joined(std::initializer_list<const char*> args)
{
    std::string out;
    // The explicit NUL ends each argument, so "--title" followed by "x" gives ten bytes. The
    // result is compared with the whole file the fake dialog wrote.
    for (const char* arg : args) out += std::string(arg) + '\0';
    return out;
}

class PromptPosixTest : public ::testing::Test {
protected:
    // With the seam's first field false, these tests reach the dialog program and not a prepared
    // answer.
    void SetUp() override { test::SetPromptSeam({false, 0, 0}); }
};

TEST_F(PromptPosixTest, DialogExitBecomesTheAnswer)
{
    struct Case {
        const char* name;
        const char* program;
        const char* exit;
        std::int32_t want;
    };
    // Only exits 0 and 1 count as answers. Others, such as 255 or 5, give 0, which is kept apart
    // from kIdNo.
    const Case cases[] = {
        {"zenity yes", "zenity", "0", kIdYes},   {"zenity no", "zenity", "1", kIdNo},
        {"zenity error", "zenity", "255", 0},    {"zenity timeout", "zenity", "5", 0},
        {"kdialog yes", "kdialog", "0", kIdYes}, {"kdialog no", "kdialog", "1", kIdNo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDesktop desktop(c.program, c.exit);
        // The text goes in with "\r\n", but the dialog's arguments are expected to hold a plain
        // "\n".
        EXPECT_EQ(ShowMessageBox(u"Renderer\r\nanswers not", u"velmidi.mox", kStyle), c.want);
        std::string want =
            std::string(c.program) == "zenity"
                ? Joined({"--question", "--no-markup", "--title=velmidi.mox", "--text=Renderer\nanswers not"})
                : Joined({"--title", "velmidi.mox", "--yesno", "Renderer\nanswers not"});
        EXPECT_EQ(testing::ReadWhole(desktop.Out()), want);
    }
}

struct Shown {
    Handle readyEvent;
    std::int32_t answer;
};

std::uint32_t ShowOnThread(void* argument)
{
    auto shown = static_cast<Shown*>(argument);
    // The queue has to exist before readyEvent is set, since the test may post the quit to this
    // thread after that.
    EnsureMessageQueue();
    SetEvent(shown->readyEvent);
    shown->answer = ShowMessageBox(u"text", u"velmidi.mox", kStyle);
    return 0;
}

TEST_F(PromptPosixTest, PostQuitEndsTheDialog)
{
    FakeDesktop desktop("zenity", "sleep");
    // The answer starts as kIdNo, so the final 0 must have come from ShowMessageBox.
    Shown shown{CreateManualResetEvent(), kIdNo};
    std::uint32_t threadId = 0;
    Handle thread = StartThread(ShowOnThread, &shown, &threadId);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitAny(&shown.readyEvent, 1, 30000), 0u);
    // The dialog is up once it has written its arguments.
    while (!fs::exists(desktop.Out()) || fs::file_size(desktop.Out()) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(PostQuit(threadId));
    EXPECT_EQ(WaitAny(&thread, 1, 30000), 0u);
    EXPECT_EQ(shown.answer, 0);
    CloseHandle(thread);
    CloseHandle(shown.readyEvent);
}

TEST_F(PromptPosixTest, NoDisplayFailsToShow)
{
    FakeDesktop desktop("zenity", "0");
    // This comes after FakeDesktop has set DISPLAY, and it is destroyed first, so the variable
    // passes back through the fake value to the original one.
    ScopedVariable x11("DISPLAY", nullptr);
    EXPECT_EQ(ShowMessageBox(u"text", u"velmidi.mox", kStyle), 0);
    EXPECT_FALSE(fs::exists(desktop.Out()));  // nothing was started
}

TEST_F(PromptPosixTest, NoDialogProgramFailsToShow)
{
    fs::path empty = testing::ScratchPath("empty_path");
    fs::create_directory(empty);
    {
        ScopedVariable path("PATH", empty.c_str());
        // A display is set so that the missing program is the only reason left for the failure.
        ScopedVariable x11("DISPLAY", ":velmidi-test");
        EXPECT_EQ(ShowMessageBox(u"text", u"velmidi.mox", kStyle), 0);
    }
    fs::remove(empty);
}

}  // namespace
}  // namespace velmidi::platform
