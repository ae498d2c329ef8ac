// The host's IMoxConfig over the INI file, with the run-only layers.
#include "hosting/settings_store.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "hosting/text_utf.h"

namespace velmidi::host {
namespace {

// One line per value in the file: line breaks would end it early.
std::string OneLine(std::string value)
{
    // Each break becomes one space, so "a\r\nb" keeps its length and gets two.
    for (char& c : value)
        if (c == '\n' || c == '\r') c = ' ';
    return value;
}

// The text must be a number to its last character: "12" and "+12" parse, while "", "12x", "12 "
// and a value out of range give nullopt. from_chars ignores the locale, so the decimal sign is a
// point everywhere.
template <class Number>
std::optional<Number> ParseNumber(const std::string& text)
{
    Number value{};
    const char* first = text.data();
    // from_chars itself does not accept a leading plus.
    if (!text.empty() && text[0] == '+') ++first;
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || first == end) return std::nullopt;
    return value;
}

// Returns 0 to 15, or -1 for a character that is no hex digit. Capitals are read too, though
// SetBin writes small letters.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::filesystem::path DefaultSettingsPath()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    // A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask. Without a usable HOME either,
    // the path starts at ./.config in the working directory.
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home != nullptr && home[0] != '\0' ? home : ".") / ".config";
    }
    return base / "velmidi" / "settings.ini";
}

// file_ is read through path_, so path_ must stay declared before it in the class.
SettingsStore::SettingsStore(std::filesystem::path path) : path_(std::move(path)), file_(ReadIniFile(path_))
{
}

void SettingsStore::Save()
{
    // Held through the write, so the file gets one consistent state; setters on other threads wait
    // for the disk meanwhile. Only file_ is written, which keeps the other two layers out of it.
    std::lock_guard lock(mutex_);
    WriteIniFileAtomically(path_, file_);
}

void SettingsStore::Override(const std::string& key, const std::string& value)
{
    std::lock_guard lock(mutex_);
    overrides_[key] = value;
}

void SettingsStore::SetFallback(const std::string& key, const std::string& value)
{
    std::lock_guard lock(mutex_);
    fallbacks_[key] = value;
}

// The first layer that has the key wins, even with an empty value: a key stored empty hides its
// fallback. The strings are copied while the lock is held, since the pointer from StoredValue is
// good only that long.
std::pair<std::optional<std::string>, ValueSource> SettingsStore::Lookup(const std::string& key) const
{
    std::lock_guard lock(mutex_);
    if (auto it = overrides_.find(key); it != overrides_.end()) return {it->second, ValueSource::Override};
    if (const std::string* stored = StoredValue(kGeneralSection, key)) return {*stored, ValueSource::Stored};
    if (auto it = fallbacks_.find(key); it != fallbacks_.end()) return {it->second, ValueSource::Fallback};
    return {std::nullopt, ValueSource::None};
}

std::vector<std::pair<std::string, std::string>> SettingsStore::StoredEntries() const
{
    std::lock_guard lock(mutex_);
    for (const auto& section : file_.sections)
        if (section.name == kGeneralSection) return section.entries;
    return {};
}

std::optional<std::string> SettingsStore::Find(const char16_t* section, const char16_t* key) const
{
    if (section == nullptr || key == nullptr) return std::nullopt;
    const std::string sectionName = ToUtf8(section);
    // Only General has overrides and fallbacks. This must come before the lock below, because
    // Lookup takes the same mutex and std::mutex cannot be locked twice by one thread.
    if (sectionName == kGeneralSection) return Lookup(ToUtf8(key)).first;
    const std::string keyName = ToUtf8(key);
    std::lock_guard lock(mutex_);
    const std::string* stored = StoredValue(sectionName, keyName);
    return stored != nullptr ? std::optional<std::string>(*stored) : std::nullopt;
}

// Points into file_, so callers copy the value before they let go of mutex_: a later Put may
// change or move it. Null means the key is absent, which differs from an empty value.
const std::string* SettingsStore::StoredValue(const std::string& section, const std::string& key) const
{
    for (const auto& s : file_.sections) {
        if (s.name != section) continue;
        for (const auto& [k, v] : s.entries)
            if (k == key) return &v;
    }
    return nullptr;
}

// Changes the file layer in memory only; Save writes it out. An override of the same key goes on
// hiding the new value from Lookup. A null section or key is ignored.
void SettingsStore::Put(const char16_t* section, const char16_t* key, std::string value) noexcept
{
    if (section == nullptr || key == nullptr) return;
    try {
        const std::string sectionName = ToUtf8(section);
        const std::string keyName = ToUtf8(key);
        std::lock_guard lock(mutex_);
        IniSection* target = nullptr;
        for (auto& s : file_.sections)
            if (s.name == sectionName) target = &s;
        // The pointer comes from emplace_back itself, as growing the vector may move the sections
        // already there.
        if (target == nullptr) target = &file_.sections.emplace_back(IniSection{sectionName, {}});
        for (auto& entry : target->entries) {
            if (entry.first == keyName) {
                entry.second = OneLine(std::move(value));
                return;
            }
        }
        target->entries.emplace_back(keyName, OneLine(std::move(value)));
    } catch (...) {
        // Out of memory: the value is not recorded, as a store that cannot grow must.
    }
}

// Success hands out a counted reference that the caller must release; an unknown or null iid sets
// *out to null.
mox::MoxStatus SettingsStore::QueryInterface(const mox::MoxGuid* iid, void** out) noexcept
{
    if (out == nullptr) return mox::E_INVALIDARG;
    if (iid != nullptr &&
        (mox::SameGuid(*iid, mox::kIidIMoxConfig) || mox::SameGuid(*iid, mox::kIidIUnknown))) {
        *out = static_cast<mox::IMoxConfig*>(this);
        AddRef();
        return mox::S_OK;
    }
    *out = nullptr;
    return mox::E_NOINTERFACE;
}

void SettingsStore::SetInt(const char16_t* section, const char16_t* key, std::int64_t value) noexcept
{
    // The catch keeps a failed allocation from leaving a noexcept method, which would end the
    // process.
    try {
        Put(section, key, std::to_string(value));
    } catch (...) {
    }
}

std::int64_t SettingsStore::GetInt(const char16_t* section, const char16_t* key, std::int64_t def) noexcept
{
    try {
        const auto text = Find(section, key);
        if (!text) return def;
        // Text that is no whole number, such as "12.5", gives def just as a missing key does.
        return ParseNumber<std::int64_t>(*text).value_or(def);
    } catch (...) {
        return def;
    }
}

void SettingsStore::SetFloat(const char16_t* section, const char16_t* key, double value) noexcept
{
    char text[64] = {};
    // Without a precision to_chars writes the shortest text that reads back as the same double, so
    // 0.1 is stored as "0.1" and nothing is lost between SetFloat and GetFloat.
    const auto result = std::to_chars(text, text + sizeof text - 1, value);
    if (result.ec == std::errc()) Put(section, key, std::string(text, result.ptr));
}

double SettingsStore::GetFloat(const char16_t* section, const char16_t* key, double def) noexcept
{
    try {
        const auto text = Find(section, key);
        if (!text) return def;
        return ParseNumber<double>(*text).value_or(def);
    } catch (...) {
        return def;
    }
}

void SettingsStore::SetStr(const char16_t* section, const char16_t* key, const char16_t* value) noexcept
{
    try {
        Put(section, key, ToUtf8(value));
    } catch (...) {
    }
}

std::uint32_t SettingsStore::GetStr(const char16_t* section, const char16_t* key, char16_t* buffer,
                                    std::uint32_t sizeBytes, const char16_t* def) noexcept
{
    std::u16string text;
    try {
        const auto stored = Find(section, key);
        text = stored ? ToUtf16(*stored) : std::u16string(def != nullptr ? def : u"");
    } catch (...) {
        // A failure is answered like an empty string: a lone terminator and a result of 2.
        text.clear();
    }
    // A null buffer or one under two bytes only measures. For "hello" and 6 bytes, min(5, 6 / 2 -
    // 1) = 2 units are copied, "he" and the terminator, and 12 is returned; a result above
    // sizeBytes tells the caller that the text was cut.
    if (buffer != nullptr && sizeBytes >= 2) {
        std::size_t units = std::min<std::size_t>(text.size(), sizeBytes / 2 - 1);
        // Never leave half of a surrogate pair at the cut.
        if (units > 0 && units < text.size() && text[units - 1] >= 0xD800 && text[units - 1] <= 0xDBFF)
            --units;
        std::memcpy(buffer, text.data(), units * sizeof(char16_t));
        buffer[units] = u'\0';
    }
    return static_cast<std::uint32_t>((text.size() + 1) * 2);
}

void SettingsStore::SetBin(const char16_t* section, const char16_t* key, const void* data,
                           std::uint32_t sizeBytes) noexcept
{
    static constexpr char kDigits[] = "0123456789abcdef";
    try {
        std::string hex;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        // High half first, so the bytes 10 and 255 become "0aff". Null data or a size of 0 stores
        // an empty value.
        for (std::uint32_t i = 0; bytes != nullptr && i < sizeBytes; ++i) {
            hex += kDigits[bytes[i] >> 4];
            hex += kDigits[bytes[i] & 15];
        }
        Put(section, key, std::move(hex));
    } catch (...) {
    }
}

std::int32_t SettingsStore::GetBin(const char16_t* section, const char16_t* key, void* buffer,
                                   std::uint32_t sizeBytes) noexcept
{
    if (buffer == nullptr) return 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    // Cleared before the look-up, so the buffer holds zeros also when the key is missing or Find
    // throws.
    std::memset(out, 0, sizeBytes);
    std::optional<std::string> hex;
    try {
        hex = Find(section, key);
    } catch (...) {
        return 0;
    }
    std::uint32_t copied = 0;
    // Needs both digits of a pair, so an odd last digit is dropped. A bad digit ends the copy:
    // "0afg" yields the byte 10 and a count of 1, with the rest left zero.
    for (; hex && copied < sizeBytes && copied * 2 + 1 < hex->size(); ++copied) {
        const int high = HexDigit((*hex)[copied * 2]);
        const int low = HexDigit((*hex)[copied * 2 + 1]);
        if (high < 0 || low < 0) break;
        out[copied] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return static_cast<std::int32_t>(copied);
}

}  // namespace velmidi::host
