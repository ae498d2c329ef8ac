// The window seam's state: the fake window list a test installed, what was
// done to it, and the handles its fake processes were opened as. Shared by
// both backends; holds no system call. Every window call asks whether the
// seam is on, so that flag is read without the mutex; the rest of the state
// is only touched while the seam is on, under the mutex.
#include "platform/window_seam.h"

#include <atomic>
#include <cstddef>
#include <mutex>

#include "common/text16.h"
#include "platform/test_seam.h"

namespace velmidi::platform {

namespace {

std::mutex gMutex;
std::atomic<bool> gActive{false};  // gSeam.active, readable without the mutex
test::WindowSeam gSeam{};
test::WindowHistory gHistory{-1, 0, 0};

// The handles fake processes were opened as, newest over oldest. An entry
// outlives its handle's closing; a later handle with the same value takes
// the entry over, and while the seam is on no other handle is asked about.
struct FakeProcessEntry {
    Handle handle;
    std::uint32_t processId;
};
constexpr int kFakeProcessEntries = 64;
FakeProcessEntry gFakeProcesses[kFakeProcessEntries] = {};
int gNextFakeProcess = 0;

// The fake window's index, or -1 when window is not one of them.
int IndexOf(Window window)
{
    const auto value = reinterpret_cast<std::uintptr_t>(window);
    if (value == 0 || value > static_cast<std::uintptr_t>(gSeam.count)) return -1;
    return static_cast<int>(value - 1);
}

}  // namespace

namespace test {

void SetWindowSeam(const WindowSeam& seam)
{
    std::lock_guard lock(gMutex);
    gSeam = seam;
    if (gSeam.windows == nullptr || gSeam.count < 0) gSeam.count = 0;
    for (FakeProcessEntry& entry : gFakeProcesses) entry = FakeProcessEntry{};
    gNextFakeProcess = 0;
    gActive.store(gSeam.active, std::memory_order_release);
}

WindowHistory GetWindowHistory()
{
    std::lock_guard lock(gMutex);
    return gHistory;
}

void ResetWindowHistory()
{
    std::lock_guard lock(gMutex);
    gHistory = WindowHistory{-1, 0, 0};
}

}  // namespace test

namespace seam {

bool WindowSeamActive()
{
    return gActive.load(std::memory_order_acquire);
}

void EnumFakeWindows(WindowVisitor visitor, void* context)
{
    int count = 0;
    {
        std::lock_guard lock(gMutex);
        count = gSeam.count;
    }
    // The visitor calls back into the seam, so the lock is not held around it.
    for (int i = 0; i < count; ++i) {
        if (!visitor(reinterpret_cast<Window>(static_cast<std::uintptr_t>(i + 1)), context)) return;
    }
}

std::uint32_t FakeWindowProcessId(Window window, std::uint32_t* threadId)
{
    std::lock_guard lock(gMutex);
    const int index = IndexOf(window);
    if (threadId != nullptr) *threadId = index < 0 ? 0 : gSeam.windows[index].threadId;
    return index < 0 ? 0 : gSeam.windows[index].processId;
}

int FakeWindowTitle(Window window, char16_t* buffer, int units)
{
    if (buffer == nullptr || units <= 0) return 0;
    std::lock_guard lock(gMutex);
    const int index = IndexOf(window);
    const char16_t* title = index < 0 ? nullptr : gSeam.windows[index].title;
    common::U16CopyCut(buffer, static_cast<std::size_t>(units), title == nullptr ? u"" : title);
    return static_cast<int>(common::U16Length(buffer));
}

bool FakeImageQueryMissing()
{
    std::lock_guard lock(gMutex);
    return gSeam.imageQueryMissing;
}

const char16_t* FakeProcessImage(std::uint32_t processId)
{
    std::lock_guard lock(gMutex);
    if (processId == 0) return nullptr;
    for (int i = 0; i < gSeam.count; ++i) {
        if (gSeam.windows[i].processId == processId) return gSeam.windows[i].imagePath;
    }
    return nullptr;
}

bool FakeAttachThreadInput(bool attach)
{
    std::lock_guard lock(gMutex);
    if (!attach) {
        ++gHistory.detaches;
        return true;
    }
    ++gHistory.attaches;
    return !gSeam.attachFails;
}

void RecordActivation(Window window)
{
    std::lock_guard lock(gMutex);
    gHistory.activated = IndexOf(window);
}

void RememberFakeProcess(Handle handle, std::uint32_t processId)
{
    if (handle == nullptr) return;
    std::lock_guard lock(gMutex);
    for (FakeProcessEntry& entry : gFakeProcesses) {
        if (entry.handle == handle) {
            entry.processId = processId;
            return;
        }
    }
    gFakeProcesses[gNextFakeProcess] = FakeProcessEntry{handle, processId};
    gNextFakeProcess = (gNextFakeProcess + 1) % kFakeProcessEntries;
}

std::uint32_t FakeProcessOf(Handle handle)
{
    std::lock_guard lock(gMutex);
    if (handle == nullptr) return 0;
    for (const FakeProcessEntry& entry : gFakeProcesses) {
        if (entry.handle == handle) return entry.processId;
    }
    return 0;
}

}  // namespace seam
}  // namespace velmidi::platform
