// Private temporary files, through the platform's locked create-new.
#include "hosting/private_file.h"

#include <mutex>
#include <random>
#include <string>

#include "hosting/exit_codes.h"
#include "hosting/text_utf.h"

namespace velmidi::host {
namespace {

// Creates uniquely named files in the temporary folder, each held with a lock by the PrivateFile
// that owns it. MakePrivateFile picks the folder, has leftovers of earlier runs swept once per
// process, then tries random names until one is new. kNames serves both making and recognising
// names, so the two stay in step. Ownership moves with the PrivateFile, and Remove ends it.
constexpr std::uint32_t kFolderUnits = 4096;
constexpr int kAttempts = 16;  // names taken by others are passed over

struct NameParts {
    const char16_t* prefix;
    const char16_t* suffix;
};

// In the order of PrivateFileKind.
constexpr NameParts kNames[] = {
    {u"velmidi-report-", u".txt"},
    {u"velmidi-song-", u".mid"},
    {u"velmidi-version-", u".txt"},
    {u"velmidi-gst-", u".mid"},
};

// The file name is appended straight to this result, which is why the fallback ends in a slash. A
// length of 0, or one that does not fit the buffer, selects the fallback.
std::u16string TemporaryFolder()
{
    char16_t folder[kFolderUnits];
    const std::uint32_t length = platform::TempFolder(folder, kFolderUnits);
    if (length == 0 || length >= kFolderUnits) return u"/tmp/";
    return std::u16string(folder, length);
}

// True when at holds 1 to 10 digits (a random 32-bit number), then suffix
// and nothing more.
bool DigitsThen(const char16_t* at, const char16_t* suffix)
{
    const char16_t* digits = at;
    while (*at >= u'0' && *at <= u'9') ++at;
    // The largest 32-bit number, 4294967295, has 10 digits. Requiring at least one digit rejects a
    // bare "velmidi-song-.mid".
    if (at == digits || at - digits > 10) return false;
    // The whole rest must equal the suffix, so "12.mid" passes for ".mid" but "12.mid.bak" does
    // not.
    return std::u16string_view(at) == suffix;
}

// A name MakePrivateFile makes, of any kind.
bool IsPrivateFileName(const char16_t* name)
{
    const std::u16string_view whole(name);
    for (const NameParts& parts : kNames) {
        const std::u16string_view prefix(parts.prefix);
        // substr shortens itself for a name shorter than the prefix. The pointer is advanced only
        // after the prefix has matched, so it stays within the name.
        if (whole.substr(0, prefix.size()) == prefix && DigitsThen(name + prefix.size(), parts.suffix))
            return true;
    }
    return false;
}

}  // namespace

PrivateFile::PrivateFile(PrivateFile&& other) noexcept : path_(std::move(other.path_)), lock_(other.lock_)
{
    // A moved-from path has no guaranteed value, so it is cleared; with the lock null as well,
    // Remove on other does nothing.
    other.path_.clear();
    other.lock_ = nullptr;
}

PrivateFile& PrivateFile::operator=(PrivateFile&& other) noexcept
{
    // Without this test, assigning an object to itself would delete its own file.
    if (this != &other) {
        Remove();
        path_ = std::move(other.path_);
        lock_ = other.lock_;
        other.path_.clear();
        other.lock_ = nullptr;
    }
    return *this;
}

void PrivateFile::Remove()
{
    // The file is deleted before its lock is closed, so it does not stand unlocked under its name
    // in between. Clearing both fields makes a second call harmless.
    if (!path_.empty()) platform::DeleteFile(ToUtf16(path_.string()).c_str());
    if (lock_ != nullptr) platform::CloseHandle(lock_);
    path_.clear();
    lock_ = nullptr;
}

PrivateFile MakePrivateFile(PrivateFileKind kind, const void* data, std::size_t sizeBytes)
{
    const std::u16string folder = TemporaryFolder();
    // The first call's folder is the one swept; later calls skip this, even when made from other
    // threads.
    static std::once_flag swept;
    std::call_once(swept, [&folder] { platform::RemoveAbandonedFiles(folder.c_str(), IsPrivateFileName); });

    // The kind is used directly as an index, so a new PrivateFileKind needs its row in kNames at
    // the same position.
    const NameParts& parts = kNames[static_cast<std::size_t>(kind)];
    std::random_device random;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::u16string name = folder + parts.prefix + ToUtf16(std::to_string(random())) + parts.suffix;
        platform::Handle lock = nullptr;
        const auto result = platform::WriteNewLockedFile(name.c_str(), data, sizeBytes, &lock);
        if (result == platform::NewFileResult::Written) return PrivateFile(ToUtf8(name), lock);
        // An outright failure ends the attempts, while a name already taken leads to another
        // random one. Whatever the failed write left is deleted first.
        if (result == platform::NewFileResult::Failed) {
            platform::DeleteFile(name.c_str());
            break;
        }
    }
    // Reached after an outright failure or once all 16 names were taken.
    throw HostError(ExitCode::OutputFailed, "cannot make a file in the temporary folder " + ToUtf8(folder) +
                                                "; set TMPDIR to a writable folder.");
}

}  // namespace velmidi::host
