// Files that say whether their maker still lives: a file written with a kept
// lock holds an advisory flock for as long as its handle stays open, and the
// kernel lets go of it when the process ends however it ends. A file of our
// pattern whose lock can be taken was left by a process that died.

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/posix/object.h"

namespace velmidi::platform {
namespace {

bool Lock(int fd, int how)
{
    int result;
    do result = flock(fd, how);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

// True when name in folder (or path, when folder is AT_FDCWD) is still the
// file fd has open: nobody removed it between its opening and its lock.
bool StillNamed(int folder, const char* name, int fd)
{
    struct stat named, open;
    return fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd, &open) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// Removes name if it is a file of ours whose lock nobody holds.
void RemoveIfAbandoned(int folder, const char* name)
{
    int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
        Lock(fd, LOCK_EX | LOCK_NB) && StillNamed(folder, name, fd)) {
        unlinkat(folder, name, 0);
    }
    posix::CloseFd(fd);
}

}  // namespace

NewFileResult WriteNewLockedFile(const char16_t* path, const void* data, std::size_t sizeBytes, Handle* lock)
{
    if (lock == nullptr) return NewFileResult::Failed;
    *lock = nullptr;
    if (data == nullptr && sizeBytes != 0) return NewFileResult::Failed;
    char* file = posix::WideToUtf8Alloc(path);
    if (file == nullptr) return NewFileResult::Failed;
    int fd = open(file, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    NewFileResult result = fd >= 0           ? NewFileResult::Written
                           : errno == EEXIST ? NewFileResult::Exists
                                             : NewFileResult::Failed;
    // Locked before a byte is written. A sweep that took the empty file in the
    // moment before has removed it: the name is then as good as taken. A lock
    // that cannot be had is a failure (the caller removes the file it made).
    if (fd >= 0 && !Lock(fd, LOCK_EX)) {
        result = NewFileResult::Failed;
    } else if (fd >= 0 && !StillNamed(AT_FDCWD, file, fd)) {
        result = NewFileResult::Exists;
    }
    std::free(file);
    if (result == NewFileResult::Written && !posix::WriteWhole(fd, data, sizeBytes))
        result = NewFileResult::Failed;
    if (result == NewFileResult::Written) *lock = posix::NewObject(ObjectKind::File, fd);
    if (*lock == nullptr) {
        posix::CloseFd(fd);
        if (result == NewFileResult::Written) result = NewFileResult::Failed;
    }
    return result;
}

void RemoveAbandonedFiles(const char16_t* folder, FileNameFilter isOurs)
{
    char* path = posix::WideToUtf8Alloc(folder);
    if (path == nullptr) return;
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::free(path);
    if (fd < 0) return;
    DIR* entries = fdopendir(fd);
    if (entries == nullptr) {
        posix::CloseFd(fd);
        return;
    }
    char16_t name[NAME_MAX + 1];
    while (const dirent* entry = readdir(entries)) {
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
        if (!posix::Utf8ToWideStrict(entry->d_name, name, NAME_MAX + 1) || !isOurs(name)) continue;
        RemoveIfAbandoned(dirfd(entries), entry->d_name);
    }
    closedir(entries);
}

}  // namespace velmidi::platform
