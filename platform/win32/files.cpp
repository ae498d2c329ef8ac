// The temporary folder and the per-port files written there.

#include <cstring>

#include "platform/win32/win32.h"

namespace velmidi::platform {

using win32::Wide;

const char16_t* TempFolderVariables()
{
    return u"TMP or TEMP";
}

// GetTempPathW's contract: the length without the terminator, or, when the
// buffer is too small, the units it needs with the terminator; a buffer too
// small is left as it was.
std::uint32_t TempFolder(char16_t* buffer, std::uint32_t units)
{
    wchar_t folder[MAX_PATH + 2];
    const DWORD length = GetTempPathW(MAX_PATH + 2, folder);
    if (length == 0 || length >= MAX_PATH + 2) return 0;
    if (buffer == nullptr || units < length + 1) return length + 1;
    std::memcpy(buffer, folder, (length + 1) * sizeof(wchar_t));
    return length;
}

NewFileResult WriteNewFile(const char16_t* path, const void* data, std::size_t sizeBytes)
{
    if (path == nullptr || (data == nullptr && sizeBytes != 0)) return NewFileResult::Failed;
    HANDLE file = CreateFileW(Wide(path), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_EXISTS ? NewFileResult::Exists : NewFileResult::Failed;
    // WriteFile takes a 32-bit count, so larger data goes in pieces.
    const auto* bytes = static_cast<const unsigned char*>(data);
    bool whole = true;
    while (sizeBytes > 0) {
        const DWORD piece = sizeBytes > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<DWORD>(sizeBytes);
        DWORD written = 0;
        if (!WriteFile(file, bytes, piece, &written, nullptr) || written == 0) {
            whole = false;
            break;
        }
        bytes += written;
        sizeBytes -= written;
    }
    ::CloseHandle(file);
    return whole ? NewFileResult::Written : NewFileResult::Failed;
}

bool DeleteFile(const char16_t* path)
{
    return path != nullptr && DeleteFileW(Wide(path)) != 0;
}

}  // namespace velmidi::platform
