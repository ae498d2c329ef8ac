#pragma once
// The Yes/No prompt that offers to terminate a renderer that does not answer.

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace velmidi::renderer {

// Handed to the prompt thread; lives on the waiting thread's stack for one prompt.
struct RendererPrompt {
    const char16_t* text;
    const char16_t* caption;
    platform::Handle readyEvent;  // set once the thread owns a message queue
    std::uint32_t style;
    std::int32_t answer;  // the box's result; read only after the thread ended
};

// The prompt's message for a renderer and its process id (kCommandLineUnits units).
void FormatPromptText(char16_t* text, std::size_t units, const char16_t* rendererPath,
                      std::uint32_t processId);
// Thread routine: argument is a RendererPrompt. Exit code 0.
std::uint32_t PromptThread(void* argument);

}  // namespace velmidi::renderer
