// Top-level windows on an X desktop, as the window manager lists them through
// wmctrl. Without wmctrl there are no windows, so a start action simply starts
// its program. With the window seam on, the fake list stands in for all of it.

#include <limits.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/text16.h"
#include "platform/posix/child_run.h"
#include "platform/window_seam.h"

namespace velmidi::platform {
namespace posix {
namespace {

constexpr std::size_t kMaxListingBytes = 1 << 20;
constexpr int kWmctrlTimeoutMs = 5000;

struct ListedWindow {
    std::uintptr_t id;        // the X window id; never 0
    std::uint32_t processId;  // 0 when the window manager does not know it
    char16_t* title;          // malloc'ed, zero-terminated
};

// The listing of the walk running on this thread. A Window is its X id, which
// stays meaningful after the walk (a caller activates the window it chose
// later); what the listing says about a window is known during the walk.
struct Listing {
    ListedWindow* windows;
    int count;
};
thread_local const Listing* tWalking = nullptr;

void FreeListing(ListedWindow* windows, int count)
{
    for (int i = 0; i < count; ++i) std::free(windows[i].title);
    std::free(windows);
}

const ListedWindow* FindListed(Window window)
{
    const auto id = reinterpret_cast<std::uintptr_t>(window);
    for (int i = 0; tWalking != nullptr && i < tWalking->count; ++i) {
        if (tWalking->windows[i].id == id) return &tWalking->windows[i];
    }
    return nullptr;
}

// One line "<id> <desktop> <pid> <machine> <title>" (end excludes the line
// feed); false for a line that is not one.
bool ParseWindowLine(const char* line, const char* end, ListedWindow* window)
{
    // "<id> <desktop> <pid> <machine> <title>", the title running to the line's
    // end. The number readers skip line feeds too, so each read is checked
    // against the line's end.
    char* next = nullptr;
    const unsigned long long id = std::strtoull(line, &next, 16);
    if (next == line || id == 0 || next >= end) return false;
    const char* desktopStart = next;
    std::strtol(desktopStart, &next, 10);
    if (next == desktopStart || next >= end) return false;
    const char* pidStart = next;
    const unsigned long pid = std::strtoul(pidStart, &next, 10);
    if (next == pidStart || next >= end || pid > 0xFFFFFFFFul) return false;
    const char* cursor = next;
    while (cursor < end && *cursor == ' ') ++cursor;
    while (cursor < end && *cursor != ' ') ++cursor;  // the client machine
    if (cursor < end) ++cursor;
    const std::size_t titleBytes = static_cast<std::size_t>(end - cursor);
    char* utf8 = static_cast<char*>(std::malloc(titleBytes + 1));
    auto* title = static_cast<char16_t*>(std::malloc((titleBytes + 1) * sizeof(char16_t)));
    if (utf8 == nullptr || title == nullptr) {
        std::free(utf8);
        std::free(title);
        return false;
    }
    std::memcpy(utf8, cursor, titleBytes);
    utf8[titleBytes] = 0;
    // Every UTF-8 byte gives at most one unit, so the title always fits.
    if (AnsiToWide(utf8, title, static_cast<int>(titleBytes + 1)) == 0) title[0] = 0;
    std::free(utf8);
    *window = ListedWindow{static_cast<std::uintptr_t>(id), static_cast<std::uint32_t>(pid), title};
    return true;
}

// Every window line of a listing into a malloc'ed array; false when out of memory.
bool ParseWindowListing(const char* text, ListedWindow** windows, int* count)
{
    *windows = nullptr;
    *count = 0;
    int capacity = 0;
    for (const char* line = text; *line != 0;) {
        const char* end = std::strchr(line, '\n');
        if (end == nullptr) end = line + std::strlen(line);
        if (*count == capacity) {
            const int grown = capacity == 0 ? 16 : capacity * 2;
            auto* more = static_cast<ListedWindow*>(std::realloc(*windows, grown * sizeof(ListedWindow)));
            if (more == nullptr) {
                FreeListing(*windows, *count);
                *windows = nullptr;
                *count = 0;
                return false;
            }
            *windows = more;
            capacity = grown;
        }
        if (ParseWindowLine(line, end, &(*windows)[*count])) ++*count;
        line = *end == 0 ? end : end + 1;
    }
    return true;
}

// The whole wmctrl -lp listing, parsed; false when wmctrl is missing or failed.
bool ReadListing(ListedWindow** windows, int* count)
{
    char wmctrl[PATH_MAX];
    if (!FindProgram("wmctrl", wmctrl, sizeof wmctrl)) return false;
    char listOption[] = "-lp";
    char* argv[] = {wmctrl, listOption, nullptr};
    char* output = nullptr;
    std::size_t bytes = 0;
    if (!RunAndCapture(wmctrl, argv, kMaxListingBytes, kWmctrlTimeoutMs, &output, &bytes)) return false;
    const bool parsed = ParseWindowListing(output, windows, count);
    std::free(output);
    return parsed;
}

// The id as wmctrl takes it back on its command line.
void FormatWindowId(Window window, char* out, std::size_t bytes)
{
    std::snprintf(out, bytes, "0x%08lx",
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(window)));
}

}  // namespace
}  // namespace posix

void EnumTopLevelWindows(WindowVisitor visitor, void* context)
{
    if (visitor == nullptr) return;
    if (seam::WindowSeamActive()) {
        seam::EnumFakeWindows(visitor, context);
        return;
    }
    posix::Listing listing{nullptr, 0};
    if (!posix::ReadListing(&listing.windows, &listing.count)) return;
    const posix::Listing* outer = posix::tWalking;
    posix::tWalking = &listing;
    for (int i = 0; i < listing.count; ++i) {
        if (!visitor(reinterpret_cast<Window>(listing.windows[i].id), context)) break;
    }
    posix::tWalking = outer;
    posix::FreeListing(listing.windows, listing.count);
}

std::uint32_t WindowProcessId(Window window, std::uint32_t* threadId)
{
    if (seam::WindowSeamActive()) return seam::FakeWindowProcessId(window, threadId);
    // X windows belong to no thread; there is no input state to share.
    if (threadId != nullptr) *threadId = 0;
    const posix::ListedWindow* listed = posix::FindListed(window);
    return listed == nullptr ? 0 : listed->processId;
}

int WindowTitle(Window window, char16_t* buffer, int units)
{
    if (buffer == nullptr || units <= 0) return 0;
    if (seam::WindowSeamActive()) return seam::FakeWindowTitle(window, buffer, units);
    const posix::ListedWindow* listed = posix::FindListed(window);
    common::U16CopyCut(buffer, static_cast<std::size_t>(units), listed == nullptr ? u"" : listed->title);
    return static_cast<int>(common::U16Length(buffer));
}

bool AttachThreadInput(std::uint32_t, std::uint32_t, bool attach)
{
    if (seam::WindowSeamActive()) return seam::FakeAttachThreadInput(attach);
    return true;  // the window manager hands the focus on; nothing to attach
}

void RestoreWindow(Window)
{
    // Activation through the window manager also brings an iconified window
    // back, so the work is done once, with the foreground step.
}

void SetForegroundWindow(Window window)
{
    if (seam::WindowSeamActive()) {
        seam::RecordActivation(window);
        return;
    }
    char wmctrl[PATH_MAX];
    if (window == nullptr || !posix::FindProgram("wmctrl", wmctrl, sizeof wmctrl)) return;
    char id[32];
    posix::FormatWindowId(window, id, sizeof id);
    char activateOption[] = "-ia";
    char* argv[] = {wmctrl, activateOption, id, nullptr};
    char* output = nullptr;
    std::size_t bytes = 0;
    if (posix::RunAndCapture(wmctrl, argv, 4096, posix::kWmctrlTimeoutMs, &output, &bytes)) std::free(output);
}

}  // namespace velmidi::platform
