// Which program a process runs: the target of /proc/<pid>/exe. Always there
// on Linux, so the query never goes missing unless the window seam says so.

#include <limits.h>
#include <unistd.h>

#include <cstdio>

#include "common/text16.h"
#include "platform/posix/object.h"
#include "platform/window_seam.h"

namespace velmidi::platform {

struct ImageQuery {
    int unused;
};

namespace {

ImageQuery gProcQuery{0};

}  // namespace

Handle OpenProcessForQuery(std::uint32_t processId)
{
    if (processId == 0) return nullptr;
    if (seam::WindowSeamActive()) {
        if (seam::FakeProcessImage(processId) == nullptr) return nullptr;
        // No descriptor behind a fake process: closing it only frees the object.
        Handle fake = posix::NewObject(ObjectKind::Process, -1);
        if (fake != nullptr) fake->pid = static_cast<pid_t>(processId);
        return fake;
    }
    // Fails for a process that has gone, like opening one on Windows.
    return OpenProcessForWait(processId);
}

ImageQuery* LoadImageQuery()
{
    if (seam::WindowSeamActive() && seam::FakeImageQueryMissing()) return nullptr;
    return &gProcQuery;
}

void FreeImageQuery(ImageQuery*) {}

std::uint32_t QueryProcessImage(ImageQuery* query, Handle process, char16_t* buffer, std::uint32_t units)
{
    if (query == nullptr || process == nullptr || process->kind != ObjectKind::Process || buffer == nullptr ||
        units == 0)
        return 0;
    buffer[0] = 0;
    if (seam::WindowSeamActive()) {
        const char16_t* image = seam::FakeProcessImage(static_cast<std::uint32_t>(process->pid));
        if (image == nullptr) return 0;
        common::U16CopyCut(buffer, units, image);
        return static_cast<std::uint32_t>(common::U16Length(buffer));
    }
    char link[64];
    std::snprintf(link, sizeof link, "/proc/%d/exe", static_cast<int>(process->pid));
    char target[PATH_MAX];
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length <= 0) return 0;
    target[length] = 0;
    // A path that does not fit is not reported cut: a cut path could pass for another one.
    if (!posix::Utf8ToWideStrict(target, buffer, units)) {
        buffer[0] = 0;
        return 0;
    }
    return static_cast<std::uint32_t>(common::U16Length(buffer));
}

}  // namespace velmidi::platform
