// The Yes/No prompt: a message box on the prompt thread, which owns a message
// queue before anyone posts to it and ends its box on WM_QUIT. With the prompt
// seam on, nothing is shown: the thread answers the seam's answer after its
// delay, or 0 when WM_QUIT arrives first, just as the box would be ended.

#include "platform/prompt_seam.h"
#include "platform/win32/win32.h"

namespace velmidi::platform {

using win32::Wide;

namespace {

// True when WM_QUIT came before delayMs ran out.
bool QuitWithin(std::uint32_t delayMs)
{
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) return true;
        }
        DWORD remaining = INFINITE;
        if (delayMs != kInfinite) {
            const ULONGLONG elapsed = GetTickCount64() - start;
            if (elapsed >= delayMs) return false;
            remaining = static_cast<DWORD>(delayMs - elapsed);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, remaining, QS_ALLPOSTMESSAGE);
    }
}

}  // namespace

void EnsureMessageQueue()
{
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
}

std::int32_t ShowMessageBox(const char16_t* text, const char16_t* caption, std::uint32_t style)
{
    test::PromptSeam seam;
    if (seam::ActivePromptSeam(&seam)) {
        seam::RecordPrompt(text, caption, style);
        if (QuitWithin(seam.delayMs)) {
            seam::RecordClosedFromOutside();
            return 0;
        }
        seam::RecordAnswered();
        return seam.answer;
    }
    return MessageBoxW(nullptr, Wide(text), Wide(caption), style);
}

// No thread has id 0; wine would take it for the calling thread.
bool PostQuit(std::uint32_t threadId)
{
    return threadId != 0 && PostThreadMessageW(threadId, WM_QUIT, 0, 0) != 0;
}

}  // namespace velmidi::platform
