// Shared memory: a named mapping is a regular file in the private folder,
// sized at creation and mapped shared by both sides.

#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/object.h"

namespace velmidi::platform {
namespace {

bool IsOurFile(int fd)
{
    struct stat info;
    return fstat(fd, &info) == 0 && info.st_uid == geteuid() && S_ISREG(info.st_mode);
}

}  // namespace

Handle CreateMapping(const char16_t* name, std::uint32_t sizeBytes)
{
    char file[NAME_MAX + 1];
    if (sizeBytes == 0 || !posix::ObjectFileName(name, file, sizeof file)) return nullptr;
    int folder = posix::OpenPrivateFolder();
    if (folder < 0) return nullptr;
    Handle mapping = nullptr;
    int fd = openat(folder, file, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        if (ftruncate(fd, static_cast<off_t>(sizeBytes)) == 0) {
            mapping = posix::NewObject(ObjectKind::Mapping, fd);
        } else {
            posix::CloseFd(fd);
        }
        if (mapping == nullptr) unlinkat(folder, file, 0);
    }
    posix::CloseFd(folder);
    return mapping;
}

Handle OpenMapping(const char16_t* name)
{
    char file[NAME_MAX + 1];
    if (!posix::ObjectFileName(name, file, sizeof file)) return nullptr;
    int folder = posix::OpenPrivateFolder();
    if (folder < 0) return nullptr;
    Handle mapping = nullptr;
    int fd = openat(folder, file, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0 && IsOurFile(fd)) {
        // Unlink the name once opened: a renderer that dies later leaves nothing behind.
        unlinkat(folder, file, 0);
        mapping = posix::NewObject(ObjectKind::Mapping, fd);
    } else {
        posix::CloseFd(fd);
    }
    posix::CloseFd(folder);
    return mapping;
}

void* MapView(Handle mapping, std::size_t* sizeBytes)
{
    if (sizeBytes != nullptr) *sizeBytes = 0;
    if (mapping == nullptr || mapping->kind != ObjectKind::Mapping) return nullptr;
    struct stat info;
    if (fstat(mapping->fd, &info) != 0 || info.st_size <= 0) return nullptr;
    auto size = static_cast<std::size_t>(info.st_size);
    void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, mapping->fd, 0);
    if (view == MAP_FAILED) return nullptr;
    if (sizeBytes != nullptr) *sizeBytes = size;
    return view;
}

void UnmapView(void* view, std::size_t sizeBytes)
{
    if (view != nullptr && sizeBytes != 0) munmap(view, sizeBytes);
}

}  // namespace velmidi::platform
