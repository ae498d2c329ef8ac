// Shared libraries for hosts that load a plug-in: dlopen and friends.

#include <dlfcn.h>

#include <cstring>

#include "platform/posix/object.h"

namespace velmidi::platform {

// Resolved at once, so a missing symbol is a load failure and not a crash later.
Library* LoadSharedLibrary(const char* utf8Path)
{
    if (utf8Path == nullptr) return nullptr;
    return static_cast<Library*>(dlopen(utf8Path, RTLD_NOW | RTLD_LOCAL));
}

void* FindSymbol(Library* library, const char* name)
{
    if (library == nullptr || name == nullptr) return nullptr;
    return dlsym(library, name);
}

void FreeSharedLibrary(Library* library)
{
    if (library != nullptr) dlclose(library);
}

void LastLibraryError(char* buffer, std::size_t bytes)
{
    if (buffer == nullptr || bytes == 0) return;
    const char* error = dlerror();
    if (error == nullptr) error = "";
    std::size_t length = std::strlen(error);
    if (length >= bytes) {
        // Cut between characters, never inside one.
        length = bytes - 1;
        while (length > 0 && (static_cast<unsigned char>(error[length]) & 0xC0) == 0x80) --length;
    }
    std::memcpy(buffer, error, length);
    buffer[length] = 0;
}

}  // namespace velmidi::platform
