// Starting a renderer hidden, and the process handles the waits watch.

#include <cstdlib>
#include <cstring>

#include "common/text16.h"
#include "platform/win32/win32.h"

namespace velmidi::platform {

using win32::FromNative;
using win32::Native;
using win32::Wide;

// The start-up record the renderer is started with: all zero but its size and
// the request to start hidden.
static_assert(sizeof(STARTUPINFOW) == 104);

// The command line is passed exactly as the caller formed it; argv is for
// systems without one. CreateProcessW may write into its command line, so it
// gets a copy of its own.
bool SpawnHidden(const char16_t* program, const char16_t* commandLine, const char16_t* const* /*argv*/,
                 int /*argc*/, ProcessInfo* out)
{
    if (out == nullptr) return false;
    *out = ProcessInfo{nullptr, nullptr, 0, 0};
    if (program == nullptr || commandLine == nullptr) return false;
    const std::size_t units = common::U16Length(commandLine) + 1;
    auto* line = static_cast<char16_t*>(std::malloc(units * sizeof(char16_t)));
    if (line == nullptr) return false;
    std::memcpy(line, commandLine, units * sizeof(char16_t));

    STARTUPINFOW startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION started;
    std::memset(&started, 0, sizeof started);

    const BOOL ok = CreateProcessW(Wide(program), Wide(line), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &started);
    std::free(line);
    if (!ok) return false;
    out->process = FromNative(started.hProcess);
    out->thread = FromNative(started.hThread);
    out->processId = started.dwProcessId;
    out->threadId = started.dwThreadId;
    return true;
}

bool TerminateProcess(Handle process, std::uint32_t exitCode)
{
    return process != nullptr && ::TerminateProcess(Native(process), exitCode) != 0;
}

Handle OpenProcessForWait(std::uint32_t processId)
{
    return FromNative(OpenProcess(SYNCHRONIZE, FALSE, processId));
}

}  // namespace velmidi::platform
