#pragma once
// The prompt seam's state, shared by both backends' ShowMessageBox. Only
// platform/ includes this header; tests use platform/test_seam.h.

#include <cstdint>

#include "platform/test_seam.h"

namespace velmidi::platform::seam {

// The seam as it stands now; false (and out untouched) when it is not active.
bool ActivePromptSeam(test::PromptSeam* out);
// One message box asked for while the seam is active.
void RecordPrompt(const char16_t* text, const char16_t* caption, std::uint32_t style);
// That box was ended by PostQuit before it answered.
void RecordClosedFromOutside();
// That box gave the seam's answer; counted just before ShowMessageBox returns it.
void RecordAnswered();

}  // namespace velmidi::platform::seam
