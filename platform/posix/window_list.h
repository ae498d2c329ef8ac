#pragma once
// The window manager's list of top-level windows as wmctrl -lp prints it.
// Only platform/posix (and its tests) include this header.

#include <cstdint>

namespace velmidi::platform::posix {

struct ListedWindow {
    std::uintptr_t id;        // the X window id; never 0
    std::uint32_t processId;  // 0 when the window manager does not know it
    char16_t* title;          // malloc'ed, zero-terminated
};

// One line "<id> <desktop> <pid> <machine> <title>" (end excludes the line
// feed); false for a line that is not one.
bool ParseWindowLine(const char* line, const char* end, ListedWindow* window);
// Every window line of a listing into a malloc'ed array; false when out of memory.
bool ParseWindowListing(const char* text, ListedWindow** windows, int* count);
void FreeWindowListing(ListedWindow* windows, int count);

}  // namespace velmidi::platform::posix
