// Errors in words, and the lines a plug-in writes when no host listens.

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/posix/object.h"

namespace velmidi::platform {

std::uint32_t LastErrorCode()
{
    return static_cast<std::uint32_t>(errno);
}

void ErrorText(std::uint32_t code, char16_t* buffer, std::uint32_t units)
{
    if (buffer == nullptr || units == 0) return;
    buffer[0] = 0;
    char text[256] = {};
    // The GNU strerror_r may return a static text instead of filling ours.
    const char* said = strerror_r(static_cast<int>(code), text, sizeof text);
    if (said == nullptr) return;
    if (!posix::Utf8ToWideStrict(said, buffer, units)) {
        std::size_t i = 0;
        for (; said[i] != 0 && i + 1 < units; ++i) buffer[i] = static_cast<unsigned char>(said[i]) & 0x7F;
        buffer[i] = 0;
    }
}

ResourceLimit LimitReachedBy(std::uint32_t code)
{
    if (code == EMFILE || code == ENFILE) return ResourceLimit::OpenFiles;
    if (code == EAGAIN) return ResourceLimit::Processes;
    return ResourceLimit::None;
}

void WriteDebugLine(const char16_t* line)
{
    if (line == nullptr) return;
    char* text = posix::WideToUtf8Alloc(line);
    if (text == nullptr) return;
    const std::size_t length = std::strlen(text);
    // One write, so that lines from several threads never interleave.
    char* whole = static_cast<char*>(std::malloc(length + 2));
    if (whole != nullptr) {
        std::memcpy(whole, text, length);
        whole[length] = '\n';
        ssize_t written;
        do written = write(2, whole, length + 1);
        while (written < 0 && errno == EINTR);
        std::free(whole);
    }
    std::free(text);
}

}  // namespace velmidi::platform
