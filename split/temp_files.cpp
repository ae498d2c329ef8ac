// The temporary per-port files: where they go, how they are named, and how a
// name is claimed without ever touching a file that someone else made.
#include "common/text16.h"
#include "split/split.h"

namespace velmidi::split {

bool TemporaryFolder(char16_t* folder, std::uint32_t units)
{
    const std::uint32_t length = platform::TempFolder(folder, units);
    // A result that does not fit is the length the folder would need.
    if (length == 0 || length >= units) {
        folder[0] = 0;
        return false;
    }
    if (folder[length - 1] == platform::PathSeparator()) folder[length - 1] = 0;
    // A cut name loses its counter, slot and ".mid": every port would then
    // find the first port's name taken. Such a folder is as good as none.
    char16_t probe[renderer::kPathUnits];
    if (!FormatTempFileName(probe, renderer::kPathUnits, folder, 0, 0)) {
        folder[0] = 0;
        return false;
    }
    return true;
}

bool FormatTempFileName(char16_t* name, std::uint32_t units, const char16_t* folder, std::uint64_t counter,
                        int slot)
{
    name[0] = 0;
    common::Text16Builder text(name, units);
    text.Append(folder).Append(platform::PathSeparator()).Append(u"velmidi_");
    text.AppendHex(static_cast<std::uint32_t>(counter >> 32), 8)
        .AppendHex(static_cast<std::uint32_t>(counter), 8);
    text.AppendHex(static_cast<std::uint32_t>(slot), 2).Append(u".mid");
    return !text.Cut();
}

bool WriteTempPortFile(const char16_t* folder, int slot, sequence::SeqEvent* const* events,
                       std::int32_t count, bool writePortChanges, char16_t* name, CounterSource counter,
                       platform::Handle* lock, std::uint32_t* errorCode)
{
    if (errorCode != nullptr) *errorCode = 0;
    // A name that already exists belongs to someone else: it is neither
    // played nor deleted, and the counter read anew gives the next name.
    platform::NewFileResult result = platform::NewFileResult::Exists;
    for (int attempt = 0; attempt < kTempNameAttempts && result == platform::NewFileResult::Exists;
         ++attempt) {
        // Never a cut name: it could be anyone's, and it would not say ".mid".
        if (!FormatTempFileName(name, renderer::kPathUnits, folder, counter(), slot)) break;
        result = WritePortSmf(name, events, writePortChanges, count, lock, errorCode);
    }
    if (result == platform::NewFileResult::Written) return true;
    name[0] = 0;
    return false;
}

bool IsTempFileName(const char16_t* name)
{
    // "velmidi_", 18 lowercase hexadecimal digits, ".mid": what FormatTempFileName makes.
    constexpr char16_t kPrefix[] = u"velmidi_";
    constexpr char16_t kSuffix[] = u".mid";
    constexpr int kDigits = 18;
    int i = 0;
    for (; kPrefix[i] != 0; ++i)
        if (name[i] != kPrefix[i]) return false;
    for (int d = 0; d < kDigits; ++d, ++i) {
        const char16_t c = name[i];
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
    }
    for (int s = 0; kSuffix[s] != 0; ++s, ++i)
        if (name[i] != kSuffix[s]) return false;
    return name[i] == 0;
}

void RemoveAbandonedTempFiles(const char16_t* folder)
{
    platform::RemoveAbandonedFiles(folder, IsTempFileName);
}

}  // namespace velmidi::split
