// Files: the temporary folder, files created only when new, and deletion.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/posix/object.h"

namespace velmidi::platform {
namespace {

constexpr std::size_t kFolderUnits = 4096;

}  // namespace

namespace posix {

bool WriteWhole(int fd, const void* data, std::size_t sizeBytes)
{
    auto bytes = static_cast<const char*>(data);
    while (sizeBytes > 0) {
        ssize_t written = write(fd, bytes, sizeBytes);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        sizeBytes -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace posix

const char16_t* TempFolderVariables()
{
    return u"TMPDIR";
}

std::uint32_t TempFolder(char16_t* buffer, std::uint32_t units)
{
    const char* folder = std::getenv("TMPDIR");
    if (folder == nullptr || folder[0] != '/') folder = "/tmp";
    char16_t wide[kFolderUnits];
    if (!posix::Utf8ToWideStrict(folder, wide, kFolderUnits - 1)) return 0;
    std::size_t length = 0;
    while (wide[length] != 0) ++length;
    if (wide[length - 1] != u'/') {
        wide[length++] = u'/';
        wide[length] = 0;
    }
    // Too small a buffer gets nothing and learns the size it needs, terminator included.
    if (buffer == nullptr || units < length + 1) return static_cast<std::uint32_t>(length + 1);
    std::memcpy(buffer, wide, (length + 1) * sizeof(char16_t));
    return static_cast<std::uint32_t>(length);
}

NewFileResult WriteNewFile(const char16_t* path, const void* data, std::size_t sizeBytes)
{
    if (data == nullptr && sizeBytes != 0) return NewFileResult::Failed;
    char* file = posix::WideToUtf8Alloc(path);
    if (file == nullptr) return NewFileResult::Failed;
    int fd = open(file, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    int error = errno;
    std::free(file);
    if (fd < 0) {
        errno = error;  // kept for LastErrorCode
        return error == EEXIST ? NewFileResult::Exists : NewFileResult::Failed;
    }
    bool written = posix::WriteWhole(fd, data, sizeBytes);
    error = errno;
    // A full disk may only show when the file is closed.
    bool closed = close(fd) == 0;
    if (written && !closed) error = errno;
    if (written && closed) return NewFileResult::Written;
    errno = error;
    return NewFileResult::Failed;
}

bool DeleteFile(const char16_t* path)
{
    char* file = posix::WideToUtf8Alloc(path);
    if (file == nullptr) return false;
    // A failure being reported (a full disk) keeps its code past the clean-up.
    const int error = errno;
    bool deleted = unlink(file) == 0;
    std::free(file);
    if (deleted) errno = error;
    return deleted;
}

}  // namespace velmidi::platform
