// The per-user folder that holds named events and mappings as files. Every
// name is opened relative to a descriptor of the checked folder, so neither a
// symlink nor a folder swapped in later can redirect an object.

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/object.h"

namespace velmidi::platform::posix {
namespace {

bool FolderPath(char* out, std::size_t bytes)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    int written;
    if (runtime != nullptr && runtime[0] == '/') {
        written = std::snprintf(out, bytes, "%s/velmidi", runtime);
    } else {
        written = std::snprintf(out, bytes, "/tmp/velmidi-%lu", static_cast<unsigned long>(geteuid()));
    }
    return written > 0 && static_cast<std::size_t>(written) < bytes;
}

// The problem with the folder at path in words, or an empty text.
void FolderProblem(const char* path, char* out, std::size_t bytes)
{
    out[0] = 0;
    const char* remedy = "remove it, or set XDG_RUNTIME_DIR to a folder of your own";
    if (mkdir(path, 0700) != 0 && errno != EEXIST) {
        std::snprintf(out, bytes,
                      "cannot create the folder for named objects %s: %s; set XDG_RUNTIME_DIR to "
                      "a folder of your own",
                      path, std::strerror(errno));
        return;
    }
    struct stat info;
    if (lstat(path, &info) != 0) {
        std::snprintf(out, bytes, "cannot read the folder for named objects %s: %s", path,
                      std::strerror(errno));
    } else if (S_ISLNK(info.st_mode)) {
        std::snprintf(out, bytes, "the folder for named objects %s is a symbolic link; %s", path, remedy);
    } else if (!S_ISDIR(info.st_mode)) {
        std::snprintf(out, bytes, "the folder for named objects %s is not a folder; %s", path, remedy);
    } else if (info.st_uid != geteuid()) {
        std::snprintf(out, bytes, "the folder for named objects %s belongs to user %lu, not to you (%lu); %s",
                      path, static_cast<unsigned long>(info.st_uid), static_cast<unsigned long>(geteuid()),
                      remedy);
    } else if ((info.st_mode & 07777) != 0700) {
        std::snprintf(out, bytes,
                      "the folder for named objects %s is open to others (mode %04o); make it "
                      "private with 'chmod 700 %s'",
                      path, static_cast<unsigned>(info.st_mode & 07777), path);
    } else if (access(path, W_OK | X_OK) != 0) {
        std::snprintf(out, bytes, "cannot write into the folder for named objects %s: %s", path,
                      std::strerror(errno));
    }
}

}  // namespace

int OpenPrivateFolder()
{
    char path[PATH_MAX];
    if (!FolderPath(path, sizeof path)) return -1;
    bool made = mkdir(path, 0700) == 0;
    if (!made && errno != EEXIST) return -1;
    // O_NOFOLLOW: a symlink planted at the folder's place is refused, not followed.
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        CloseFd(fd);
        return -1;
    }
    // A folder we just made may have lost bits to the umask; one we found
    // must already be ours alone.
    if (made && (info.st_mode & 07777) != 0700 && fchmod(fd, 0700) == 0) info.st_mode = S_IFDIR | 0700;
    if ((info.st_mode & 07777) != 0700) {
        CloseFd(fd);
        return -1;
    }
    return fd;
}

bool ObjectFileName(const char16_t* name, char* out, std::size_t outBytes)
{
    if (!WideToUtf8Strict(name, out, outBytes)) return false;
    std::size_t length = std::strlen(out);
    if (length == 0 || length > NAME_MAX) return false;
    if (std::strcmp(out, ".") == 0 || std::strcmp(out, "..") == 0) return false;
    // Windows object names use '\' for namespaces; neither separator may
    // pick another folder here.
    return std::strchr(out, '/') == nullptr && std::strchr(out, '\\') == nullptr;
}

}  // namespace velmidi::platform::posix

namespace velmidi::platform {

bool DescribeObjectFolderProblem(char16_t* text, std::uint32_t units)
{
    if (text == nullptr || units == 0) return false;
    text[0] = 0;
    char path[PATH_MAX];
    char problem[PATH_MAX * 3 + 256];
    if (!posix::FolderPath(path, sizeof path)) {
        std::snprintf(problem, sizeof problem,
                      "XDG_RUNTIME_DIR is too long to hold the folder for named "
                      "objects; set a shorter one");
    } else {
        posix::FolderProblem(path, problem, sizeof problem);
    }
    if (problem[0] == 0) return false;
    if (!posix::Utf8ToWideStrict(problem, text, units)) text[0] = 0;
    return text[0] != 0;
}

}  // namespace velmidi::platform
