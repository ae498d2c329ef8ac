#pragma once
// Finding a running copy of a renderer-package program among the top-level
// windows, so that a start action can bring it forward instead of starting a
// second one.

#include "platform/platform.h"

namespace velmidi::plugin {

// The state one enumeration hands to each window test.
struct RendererWindowSearch {
    platform::Window found;                     // chosen so far; null at the start
    const char16_t* targetPath;                 // full path of the program looked for
    platform::ImageQuery* getModuleFileNameEx;  // null when process images cannot be read
};

// One window: true to go on, false to stop. Records in search->found every
// window whose process runs targetPath; stops at the first such window whose
// title shows the program's base name or a ".mid" file.
bool RendererWindowTest(platform::Window window, void* search);

// Walks the top-level windows with a fresh query; the window to activate or null.
platform::Window FindRendererWindow(const char16_t* targetPath);

}  // namespace velmidi::plugin
