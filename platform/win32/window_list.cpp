// The desktop's top-level windows: who owns each, its title, bringing one to
// the front. With the window seam on, the fake list stands in for all of it.

#include "platform/win32/win32.h"
#include "platform/window_seam.h"

namespace velmidi::platform {

using win32::FromNative;
using win32::Native;

namespace {

struct EnumContext {
    WindowVisitor visitor;
    void* context;
};

BOOL CALLBACK VisitWindow(HWND window, LPARAM parameter)
{
    const auto* walk = reinterpret_cast<const EnumContext*>(parameter);
    return walk->visitor(FromNative(window), walk->context) ? TRUE : FALSE;
}

}  // namespace

void EnumTopLevelWindows(WindowVisitor visitor, void* context)
{
    if (visitor == nullptr) return;
    if (seam::WindowSeamActive()) {
        seam::EnumFakeWindows(visitor, context);
        return;
    }
    EnumContext walk{visitor, context};
    EnumWindows(VisitWindow, reinterpret_cast<LPARAM>(&walk));
}

std::uint32_t WindowProcessId(Window window, std::uint32_t* threadId)
{
    if (seam::WindowSeamActive()) return seam::FakeWindowProcessId(window, threadId);
    DWORD processId = 0;
    const DWORD thread = GetWindowThreadProcessId(Native(window), &processId);
    if (threadId != nullptr) *threadId = thread;
    return thread == 0 ? 0 : processId;
}

int WindowTitle(Window window, char16_t* buffer, int units)
{
    if (buffer == nullptr || units <= 0) return 0;
    if (seam::WindowSeamActive()) return seam::FakeWindowTitle(window, buffer, units);
    buffer[0] = 0;
    return GetWindowTextW(Native(window), win32::Wide(buffer), units);
}

Handle OpenProcessForQuery(std::uint32_t processId)
{
    if (seam::WindowSeamActive()) {
        if (seam::FakeProcessImage(processId) == nullptr) return nullptr;
        // A real handle, of an event nobody waits for, stands for the fake
        // process, so that CloseHandle closes it as it closes any other.
        Handle fake = FromNative(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        seam::RememberFakeProcess(fake, processId);
        return fake;
    }
    return FromNative(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
}

bool AttachThreadInput(std::uint32_t fromThread, std::uint32_t toThread, bool attach)
{
    if (seam::WindowSeamActive()) return seam::FakeAttachThreadInput(attach);
    return ::AttachThreadInput(fromThread, toThread, attach ? TRUE : FALSE) != 0;
}

void RestoreWindow(Window window)
{
    if (seam::WindowSeamActive()) return;  // recorded once, with the foreground step
    ShowWindow(Native(window), SW_RESTORE);
}

void SetForegroundWindow(Window window)
{
    if (seam::WindowSeamActive()) {
        seam::RecordActivation(window);
        return;
    }
    ::SetForegroundWindow(Native(window));
}

}  // namespace velmidi::platform
