#pragma once
// Test-only replacements for what a person would otherwise have to do: answer
// the prompt, and show a list of top-level windows. Production code never
// calls these and never reads a variable or file of its own for them.

#include <cstdint>

namespace velmidi::platform::test {

// The prompt: when active, ShowMessageBox shows nothing and answers `answer`
// after `delayMs`, unless PostQuit ends it first (then it answers 0).
struct PromptSeam {
    bool active;
    std::int32_t answer;
    std::uint32_t delayMs;
};
void SetPromptSeam(const PromptSeam& seam);

struct PromptHistory {
    std::uint32_t shown;              // message boxes asked for
    std::uint32_t closedFromOutside;  // ended by PostQuit before they answered
    std::uint32_t answered;           // gave the seam's answer (counted once given)
    char16_t lastText[1024];
    char16_t lastCaption[64];
    std::uint32_t lastStyle;
};
PromptHistory GetPromptHistory();
void ResetPromptHistory();

// Top-level windows: when active, EnumTopLevelWindows walks `windows` instead
// of the desktop, and activation is recorded instead of done.
struct FakeWindow {
    std::uint32_t processId;
    std::uint32_t threadId;
    const char16_t* title;
    const char16_t* imagePath;  // what the process runs; null = cannot be opened
};
struct WindowSeam {
    bool active;
    const FakeWindow* windows;
    int count;
    bool imageQueryMissing;  // no psapi
    bool attachFails;
};
void SetWindowSeam(const WindowSeam& seam);

struct WindowHistory {
    int activated;  // index of the window restored and brought forward, -1 = none
    int attaches;
    int detaches;
};
WindowHistory GetWindowHistory();
void ResetWindowHistory();

}  // namespace velmidi::platform::test
