// The processors this process may use and its siblings, read from the
// scheduler and from /proc: renderers started side by side divide the
// processors among themselves.

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/object.h"

namespace velmidi::platform {
namespace {

// The parent id from /proc/PID/stat, whose second field (the name) may hold
// spaces and parentheses: the fields after it start after its last ')'.
long ParentOf(const char* pid)
{
    char path[300];
    std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[1024];
    ssize_t got = 0;
    do {
        got = read(fd, text, sizeof text - 1);
    } while (got < 0 && errno == EINTR);
    posix::CloseFd(fd);
    if (got <= 0) return -1;
    text[got] = '\0';
    const char* close = std::strrchr(text, ')');
    if (close == nullptr) return -1;
    char state = 0;
    long parent = -1;
    if (std::sscanf(close + 1, " %c %ld", &state, &parent) != 2) return -1;
    return parent;
}

// The program a process runs, as the device and inode of its executable, so
// that a program started by another name for the same file is the same.
bool ProgramOf(const char* pid, struct stat* out)
{
    char path[300];
    std::snprintf(path, sizeof path, "/proc/%s/exe", pid);
    return stat(path, out) == 0;
}

}  // namespace

std::uint32_t UsableProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? static_cast<std::uint32_t>(count) : 1;
}

std::uint32_t SiblingProcessCount()
{
    struct stat own {};
    if (!ProgramOf("self", &own)) return 1;
    const long parent = static_cast<long>(getppid());
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return 1;
    std::uint32_t count = 0;
    while (const dirent* entry = readdir(proc)) {
        const char* name = entry->d_name;
        if (name[0] < '0' || name[0] > '9') continue;
        if (ParentOf(name) != parent) continue;
        struct stat program {};
        if (ProgramOf(name, &program) && program.st_dev == own.st_dev && program.st_ino == own.st_ino)
            ++count;
    }
    closedir(proc);
    return count > 0 ? count : 1;
}

}  // namespace velmidi::platform
