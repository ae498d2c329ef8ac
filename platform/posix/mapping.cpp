// Shared memory: a mapping is a sealed memfd of the side that made it, so
// that its size is fixed for good, as a Windows section's is. Its maker
// publishes the descriptor's number under the mapping's name in the private
// folder; the opener takes the descriptor out of the maker's process with
// pidfd_getfd and refuses one whose size could still change under its view.

#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/posix/object.h"

namespace velmidi::platform {
namespace {

// Fixed size, and no seal can be taken away or added once it is shared.
constexpr int kSizeSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;
constexpr std::size_t kNumberBytes = 16;  // a published descriptor number, with its line end

int SealedMemory(std::uint32_t sizeBytes)
{
    int fd = memfd_create("velmidi mapping", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return -1;
    if (ftruncate(fd, static_cast<off_t>(sizeBytes)) != 0 || fcntl(fd, F_ADD_SEALS, kSizeSeals) != 0) {
        posix::CloseFd(fd);
        return -1;
    }
    return fd;
}

// Writes fd's number as the content of a new file in the private folder.
bool Publish(int folder, const char* file, int fd)
{
    char number[kNumberBytes];
    const int length = std::snprintf(number, sizeof number, "%d\n", fd);
    int out = openat(folder, file, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) return false;
    ssize_t written;
    do written = write(out, number, static_cast<std::size_t>(length));
    while (written < 0 && errno == EINTR);
    posix::CloseFd(out);
    if (written == length) return true;
    unlinkat(folder, file, 0);
    return false;
}

// The number a maker published, read from a regular file of ours; -1 when
// there is none or it is not a plain decimal.
int PublishedNumber(int folder, const char* file)
{
    int in = openat(folder, file, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (in < 0) return -1;
    struct stat info;
    char text[kNumberBytes] = {};
    ssize_t got = -1;
    if (fstat(in, &info) == 0 && info.st_uid == geteuid() && S_ISREG(info.st_mode)) {
        do got = read(in, text, sizeof text - 1);
        while (got < 0 && errno == EINTR);
    }
    posix::CloseFd(in);
    if (got <= 0) return -1;
    long number = 0;
    ssize_t i = 0;
    for (; i < got && text[i] >= '0' && text[i] <= '9'; ++i) number = number * 10 + (text[i] - '0');
    const bool whole = i > 0 && i < 10 && (i == got || (text[i] == '\n' && i + 1 == got));
    return whole && number <= INT_MAX ? static_cast<int>(number) : -1;
}

// A descriptor taken from the maker is used only when its size is sealed.
bool IsSealedMemory(int fd)
{
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) return false;
    const int seals = fcntl(fd, F_GET_SEALS);
    return seals >= 0 && (seals & kSizeSeals) == kSizeSeals;
}

}  // namespace

Handle CreateMapping(const char16_t* name, std::uint32_t sizeBytes)
{
    char file[NAME_MAX + 1];
    if (sizeBytes == 0 || !posix::ObjectFileName(name, file, sizeof file)) return nullptr;
    int folder = posix::OpenPrivateFolder();
    if (folder < 0) return nullptr;
    Handle mapping = nullptr;
    int fd = SealedMemory(sizeBytes);
    if (fd >= 0) {
        mapping = posix::NewObject(ObjectKind::Mapping, fd);
        if (mapping != nullptr && !Publish(folder, file, fd)) {
            CloseHandle(mapping);
            mapping = nullptr;
        }
    }
    posix::CloseFd(folder);
    return mapping;
}

Handle OpenMapping(const char16_t* name, Handle creator)
{
    char file[NAME_MAX + 1];
    if (creator == nullptr || creator->kind != ObjectKind::Process) return nullptr;
    if (!posix::ObjectFileName(name, file, sizeof file)) return nullptr;
    int folder = posix::OpenPrivateFolder();
    if (folder < 0) return nullptr;
    const int number = PublishedNumber(folder, file);
    // Unlink the name once read: a renderer that dies later leaves nothing behind.
    if (number >= 0) unlinkat(folder, file, 0);
    posix::CloseFd(folder);
    if (number < 0) return nullptr;
    // pidfd_getfd's descriptor is close-on-exec from the start.
    int fd = static_cast<int>(syscall(SYS_pidfd_getfd, creator->fd, number, 0));
    if (fd < 0) return nullptr;
    if (!IsSealedMemory(fd)) {
        posix::CloseFd(fd);
        return nullptr;
    }
    return posix::NewObject(ObjectKind::Mapping, fd);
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
