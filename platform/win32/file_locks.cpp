// Files that say whether their maker still lives: not on Windows. A kept
// handle could stop a renderer that opens its file without sharing, and the
// system cleans its temporary folder itself, so nothing is kept or swept.

#include "platform/win32/win32.h"

namespace velmidi::platform {

NewFileResult WriteNewLockedFile(const char16_t* path, const void* data, std::size_t sizeBytes, Handle* lock)
{
    if (lock == nullptr) return NewFileResult::Failed;
    *lock = nullptr;
    return WriteNewFile(path, data, sizeBytes);
}

void RemoveAbandonedFiles(const char16_t* /*folder*/, FileNameFilter /*isOurs*/) {}

}  // namespace velmidi::platform
