// The desktop shell's two services: a folder in the file manager (xdg-open)
// and a program started on its own. Nothing waits for either, and nothing
// goes through a shell command line.

#include <limits.h>

#include <cstdlib>

#include "platform/posix/child_run.h"
#include "platform/posix/object.h"

namespace velmidi::platform {

void ShellExplore(const char16_t* folder)
{
    char opener[PATH_MAX];
    if (folder == nullptr || !posix::FindProgram("xdg-open", opener, sizeof opener)) return;
    char* path = posix::WideToUtf8Alloc(folder);
    if (path == nullptr) return;
    char* argv[] = {opener, path, nullptr};
    posix::StartDetached(opener, argv);
    std::free(path);
}

void ShellStart(const char16_t* program)
{
    if (program == nullptr) return;
    char* path = posix::WideToUtf8Alloc(program);
    if (path == nullptr) return;
    char* argv[] = {path, nullptr};
    posix::StartDetached(path, argv);
    std::free(path);
}

}  // namespace velmidi::platform
