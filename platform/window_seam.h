#pragma once
// The fake desktop that tests put in place of the real top-level windows. Both
// backends ask WindowSeamActive() first and, while it holds, answer from here
// instead of the system. Only platform/ includes this header.

#include <cstdint>

#include "platform/platform.h"

namespace velmidi::platform::seam {

bool WindowSeamActive();

// The fake windows are the values 1..count; anything else is no window.
void EnumFakeWindows(WindowVisitor visitor, void* context);
std::uint32_t FakeWindowProcessId(Window window, std::uint32_t* threadId);  // 0 when unknown
int FakeWindowTitle(Window window, char16_t* buffer, int units);            // units copied
bool FakeImageQueryMissing();
// The image path of a fake process; null when it cannot be opened or there is none.
const char16_t* FakeProcessImage(std::uint32_t processId);
// Counts the call; an attach fails when the seam says so, a detach never.
bool FakeAttachThreadInput(bool attach);
void RecordActivation(Window window);
// A backend whose fake processes are opened as real handles of some other
// kind notes which process each stands for; FakeProcessOf gives it back (0
// for a handle it was never told of).
void RememberFakeProcess(Handle handle, std::uint32_t processId);
std::uint32_t FakeProcessOf(Handle handle);

}  // namespace velmidi::platform::seam
