// Streams for host programs through ReadFile and WriteFile. A blocked call
// is not woken by a stop request here; the flag is checked between calls.

#include "platform/win32/win32.h"

namespace velmidi::platform {

using win32::FromNative;
using win32::Native;
using win32::Wide;

namespace {

bool Stopping()
{
    return StopRequested() != StopRequest::None;
}

}  // namespace

// The result is a duplicate, so closing it leaves the process's own standard handle open. Both
// still share one file position. Standard error (2) is refused like any other number.
Handle OpenStandardStream(int fd)
{
    if (fd != 0 && fd != 1) return nullptr;
    HANDLE own = nullptr;
    HANDLE process = GetCurrentProcess();
    if (!DuplicateHandle(process, GetStdHandle(fd == 0 ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE), process, &own,
                         0, FALSE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    return FromNative(own);
}

Handle OpenStream(const char16_t* path, bool forWriting, StreamResult* result)
{
    StreamResult ignored;
    // Binding to a local when the caller passes null lets the code below set the reason without
    // further checks.
    StreamResult& why = result != nullptr ? *result : ignored;
    if (Stopping()) {
        why = StreamResult::Stopped;
        return nullptr;
    }
    HANDLE file =
        CreateFileW(Wide(path), forWriting ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    why = file == INVALID_HANDLE_VALUE ? StreamResult::Failed : StreamResult::Done;
    return file == INVALID_HANDLE_VALUE ? nullptr : FromNative(file);
}

StreamResult ReadStream(Handle stream, void* buffer, std::size_t bytes, std::size_t* got)
{
    *got = 0;
    if (Stopping()) return StreamResult::Stopped;
    DWORD n = 0;
    const DWORD piece = bytes > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<DWORD>(bytes);
    // On a pipe, a writer that has closed its end shows up as this error, not as a zero-byte read,
    // so it counts as a normal end.
    if (!ReadFile(Native(stream), buffer, piece, &n, nullptr))
        return GetLastError() == ERROR_BROKEN_PIPE ? StreamResult::End : StreamResult::Failed;
    // A stop during the blocked read wins over its outcome: the bytes read are dropped and *got
    // stays 0.
    if (Stopping()) return StreamResult::Stopped;
    *got = n;
    return n == 0 ? StreamResult::End : StreamResult::Done;
}

StreamResult WriteStream(Handle stream, const void* data, std::size_t bytes)
{
    const auto* p = static_cast<const unsigned char*>(data);
    while (bytes > 0) {
        if (Stopping()) return StreamResult::Stopped;
        // 3,221,225,472 bytes, for example, go as 2,147,483,647 and then 1,073,741,825 if each
        // write is taken whole. Pieces already written stay written when a later one fails or a
        // stop comes.
        const DWORD piece = bytes > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<DWORD>(bytes);
        DWORD n = 0;
        // A write that takes nothing ends the loop, which would otherwise repeat without progress.
        if (!WriteFile(Native(stream), p, piece, &n, nullptr) || n == 0) {
            const DWORD code = GetLastError();
            return code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA ? StreamResult::ReaderGone
                                                                      : StreamResult::Failed;
        }
        p += n;
        bytes -= n;
    }
    return StreamResult::Done;
}

std::int64_t StreamPosition(Handle stream)
{
    if (GetFileType(Native(stream)) != FILE_TYPE_DISK) return -1;
    LARGE_INTEGER zero{}, at{};
    // Moving by zero from the current place changes nothing and reports the position.
    return SetFilePointerEx(Native(stream), zero, &at, FILE_CURRENT) ? at.QuadPart : -1;
}

bool RewriteStreamStart(Handle stream, const void* data, std::size_t bytes)
{
    // The zeroed offset directs the write to byte 0 without a seek. On a synchronous handle the
    // file position then follows the rewritten bytes, not the old end.
    OVERLAPPED at{};
    DWORD n = 0;
    return bytes <= 0x7FFFFFFFu && WriteFile(Native(stream), data, static_cast<DWORD>(bytes), &n, &at) &&
           n == bytes;
}

}  // namespace velmidi::platform
