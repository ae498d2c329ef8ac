// Sweeping the folder of named objects: what a host that was killed left
// there (its events and mappings as files, and folders a renderer made at an
// object's name) goes, by the caller's word on which names are abandoned.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "platform/posix/object.h"

namespace velmidi::platform {
namespace {

// name, if our own user owns it: a file of any kind, or an empty folder.
void RemoveIfOurs(int folder, const char* name)
{
    struct stat info;
    if (fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_uid != geteuid()) return;
    unlinkat(folder, name, S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0);
}

}  // namespace

void RemoveAbandonedObjectNames(FileNameFilter isAbandoned)
{
    const int folder = posix::OpenPrivateFolder();
    if (folder < 0) return;
    DIR* entries = fdopendir(folder);
    if (entries == nullptr) {
        posix::CloseFd(folder);
        return;
    }
    char16_t name[NAME_MAX + 1];
    while (const dirent* entry = readdir(entries)) {
        if (entry->d_name[0] == '.') continue;
        if (!posix::Utf8ToWideStrict(entry->d_name, name, NAME_MAX + 1) || !isAbandoned(name)) continue;
        RemoveIfOurs(dirfd(entries), entry->d_name);
    }
    closedir(entries);
}

}  // namespace velmidi::platform
