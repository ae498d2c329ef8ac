// The Yes/No prompt: the test seam when it is active, otherwise a desktop
// dialog program. Either way PostQuit to the showing thread ends it.

#include "platform/posix/object.h"
#include "platform/prompt_seam.h"

namespace velmidi::platform {
namespace {

// True when a quit was posted within delayMs.
bool QuitWithin(int quitFd, std::uint32_t delayMs)
{
    if (quitFd < 0) {
        // No queue: nothing can end the wait early.
        Handle timer = CreateManualResetEvent();
        if (timer != nullptr) WaitAny(&timer, 1, delayMs);
        CloseHandle(timer);
        return false;
    }
    Object quit{ObjectKind::ManualEvent, quitFd, 0, false, false, nullptr};
    Handle handle = &quit;
    return WaitAny(&handle, 1, delayMs) == 0;
}

}  // namespace

std::int32_t ShowMessageBox(const char16_t* text, const char16_t* caption, std::uint32_t style)
{
    // Showing a box gives the thread a queue, as on Windows.
    int quitFd = posix::CurrentQuitFd();
    test::PromptSeam seam;
    if (seam::ActivePromptSeam(&seam)) {
        seam::RecordPrompt(text, caption, style);
        if (QuitWithin(quitFd, seam.delayMs)) {
            seam::RecordClosedFromOutside();
            return 0;
        }
        seam::RecordAnswered();
        return seam.answer;
    }
    return posix::ShowDialog(text, caption, style, quitFd);
}

}  // namespace velmidi::platform
