// Private temporary files, through the platform's create-new.
#include "host/private_file.h"

#include <random>

#include "host/exit_codes.h"
#include "host/text_utf.h"
#include "platform/platform.h"

namespace velmidi::host {
namespace {

// Writes data to a new, randomly named file in the temporary folder and hands its path to the
// caller, who removes it with RemovePrivateFile. Names are converted to UTF-16 for the platform
// calls.
constexpr std::uint32_t kFolderUnits = 4096;
constexpr int kAttempts = 16;  // names taken by others are passed over

std::filesystem::path TemporaryFolder()
{
    char16_t folder[kFolderUnits];
    const std::uint32_t length = platform::TempFolder(folder, kFolderUnits);
    // Zero means no folder was given, and a length that does not fit the buffer leaves no usable
    // text in it.
    if (length == 0 || length >= kFolderUnits) return "/tmp";
    return ToUtf8(folder);
}

}  // namespace

std::filesystem::path MakePrivateFile(const std::string& prefix, const std::string& suffix, const void* data,
                                      std::size_t sizeBytes)
{
    const std::filesystem::path folder = TemporaryFolder();
    std::random_device random;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const auto candidate = folder / (prefix + std::to_string(random()) + suffix);
        const std::u16string name = ToUtf16(candidate.string());
        const auto result = platform::WriteNewFile(name.c_str(), data, sizeBytes);
        if (result == platform::NewFileResult::Written) return candidate;
        // A taken name goes round for another number, but a failed write would fail again, so it
        // ends the attempts. What it may have left behind is deleted first.
        if (result == platform::NewFileResult::Failed) {
            platform::DeleteFile(name.c_str());
            break;
        }
    }
    throw HostError(ExitCode::OutputFailed, "cannot make a file in the temporary folder " + folder.string() +
                                                "; set TMPDIR to a writable folder.");
}

void RemovePrivateFile(const std::filesystem::path& path)
{
    if (!path.empty()) platform::DeleteFile(ToUtf16(path.string()).c_str());
}

}  // namespace velmidi::host
