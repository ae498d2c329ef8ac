#pragma once
// The binary boundary between a media-player host and the plug-in: interface
// identifiers, status values, the interfaces of both sides and the records
// that cross between them. Layouts are fixed: 64-bit pointers, little-endian.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace velmidi::mox {

static_assert(sizeof(void*) == 8, "the host ABI has 64-bit pointers");

// ---- identifiers and status values ----------------------------------------

struct MoxGuid {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};
static_assert(sizeof(MoxGuid) == 16);

inline bool SameGuid(const MoxGuid& a, const MoxGuid& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline constexpr MoxGuid kIidIUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr MoxGuid kIidIMoxDecoderModule{
    0x2F02A4B1, 0xF3FA, 0x4725, {0xAE, 0x31, 0x54, 0xEA, 0x8A, 0x1E, 0xB0, 0x95}};
inline constexpr MoxGuid kIidIMoxDecoder{
    0xEAEF6826, 0xDE5A, 0x4D10, {0xA1, 0x70, 0x29, 0x6D, 0xB8, 0xC6, 0xFD, 0x53}};
inline constexpr MoxGuid kIidIMoxConfig{
    0xD01D08E8, 0x9823, 0x48D9, {0x85, 0xE9, 0x4F, 0x37, 0xDC, 0xC0, 0x9E, 0xEF}};
inline constexpr MoxGuid kIidIMoxHostServices{
    0xC5CF866A, 0x4A9B, 0x46E1, {0x9C, 0xA8, 0x30, 0x25, 0xD2, 0x07, 0x74, 0xE9}};
// The plug-in's own identity: owner of its settings store, and ModuleInfo.moduleGuid.
inline constexpr MoxGuid kVelmidiModuleGuid{
    0x25A2C1B9, 0x46B5, 0x440C, {0xB8, 0x07, 0x02, 0xC7, 0x41, 0xA5, 0x30, 0x9A}};

using MoxStatus = std::int32_t;
inline constexpr MoxStatus S_OK = 0;
inline constexpr MoxStatus E_NOINTERFACE = static_cast<MoxStatus>(0x80004002u);
inline constexpr MoxStatus E_INVALIDARG = static_cast<MoxStatus>(0x80070057u);

// ---- records ---------------------------------------------------------------

// The module description the host reads through GetInfo.
struct ModuleInfo {
    std::uint32_t size;      // 104
    std::uint32_t revision;  // 200
    std::uint32_t version;   // 8, shown as v0.08
    std::uint32_t option1;   // 0
    MoxGuid moduleGuid;      // kVelmidiModuleGuid
    const char16_t* displayName;
    const char16_t* notice;      // two lines joined by one LF
    const char16_t* extensions;  // ".mid"
    const char16_t* extraText;   // "" (never null)
    std::uint64_t reserved1;
    std::uint64_t reserved2;
    std::uint32_t option2;  // 0
    std::uint32_t option3;  // 1
    std::uint32_t reserved3[4];
};
static_assert(sizeof(ModuleInfo) == 104);
static_assert(offsetof(ModuleInfo, revision) == 4 && offsetof(ModuleInfo, version) == 8);
static_assert(offsetof(ModuleInfo, option1) == 12 && offsetof(ModuleInfo, moduleGuid) == 16);
static_assert(offsetof(ModuleInfo, displayName) == 32 && offsetof(ModuleInfo, notice) == 40);
static_assert(offsetof(ModuleInfo, extensions) == 48 && offsetof(ModuleInfo, extraText) == 56);
static_assert(offsetof(ModuleInfo, reserved1) == 64 && offsetof(ModuleInfo, reserved2) == 72);
static_assert(offsetof(ModuleInfo, option2) == 80 && offsetof(ModuleInfo, option3) == 84);
static_assert(offsetof(ModuleInfo, reserved3) == 88);

enum class SettingType : std::int32_t { Bool = 0, Choice = 1, Action = 4, FilePath = 5 };

// One section of the settings table; a record of all zeros ends the table.
struct SettingSection {
    const char16_t* name;  // null ends the table
    const char16_t* label;
    const char16_t* description;
};
static_assert(sizeof(SettingSection) == 24);
static_assert(offsetof(SettingSection, label) == 8 && offsetof(SettingSection, description) == 16);

#pragma pack(push, 1)
// One entry of the settings table, 76 bytes apart; lists inside a text are TAB-separated.
struct SettingEntry {
    SettingType type;
    const char16_t* section;  // null ends the table
    const char16_t* key;
    const char16_t* label;
    const char16_t* defaultValue;  // or null
    const char16_t* param1;        // file filter of a FilePath entry: text TAB pattern
    const char16_t* param2;
    const char16_t* values;       // Choice values
    const char16_t* valueLabels;  // Choice display texts, same count and order
    const char16_t* description;  // help text, CR LF line breaks
};
#pragma pack(pop)
static_assert(sizeof(SettingEntry) == 76);
static_assert(offsetof(SettingEntry, section) == 4 && offsetof(SettingEntry, key) == 12);
static_assert(offsetof(SettingEntry, label) == 20 && offsetof(SettingEntry, defaultValue) == 28);
static_assert(offsetof(SettingEntry, param1) == 36 && offsetof(SettingEntry, param2) == 44);
static_assert(offsetof(SettingEntry, values) == 52 && offsetof(SettingEntry, valueLabels) == 60);
static_assert(offsetof(SettingEntry, description) == 68);

#pragma pack(push, 4)
// The host's description of a decoded stream; needs only 4-byte alignment.
struct SoundInfo {
    std::uint32_t size;   // 100
    std::uint32_t word4;  // host's; written as 1
    std::uint32_t songCount;
    std::uint32_t word12;        // host's; written as 0
    std::uint32_t sampleRate;    // frames per second; 0 in a request = no preference
    std::int32_t bitsPerSample;  // 16 or 24 (signed PCM), kFloat64Bits
    std::uint32_t channels;      // 2
    std::uint32_t word28;
    std::uint64_t duration;  // 100-ns units; all ones = unknown
    std::uint8_t bytes40[20];
    std::uint32_t maxRenderFrames;  // 0 = any count
    std::uint8_t bytes64[36];
};
#pragma pack(pop)
static_assert(sizeof(SoundInfo) == 100);
static_assert(offsetof(SoundInfo, word4) == 4 && offsetof(SoundInfo, songCount) == 8);
static_assert(offsetof(SoundInfo, word12) == 12 && offsetof(SoundInfo, sampleRate) == 16);
static_assert(offsetof(SoundInfo, bitsPerSample) == 20 && offsetof(SoundInfo, channels) == 24);
static_assert(offsetof(SoundInfo, word28) == 28 && offsetof(SoundInfo, duration) == 32);
static_assert(offsetof(SoundInfo, bytes40) == 40 && offsetof(SoundInfo, maxRenderFrames) == 60);
static_assert(offsetof(SoundInfo, bytes64) == 64);
static_assert(std::is_trivially_copyable_v<SoundInfo>);

inline constexpr std::uint64_t kUnknownDuration = ~std::uint64_t{0};
// SoundInfo::bitsPerSample of a stream of 64-bit floating-point samples.
inline constexpr std::int32_t kFloat64Bits = -64;

// ---- interfaces ------------------------------------------------------------
// Every table starts with the IUnknown three; nothing here has a destructor in
// its table, so the operations keep the slots the host expects.

struct IUnknown {
    static constexpr const MoxGuid& kIid = kIidIUnknown;
    virtual MoxStatus QueryInterface(const MoxGuid* iid, void** out) noexcept = 0;
    virtual std::uint32_t AddRef() noexcept = 0;
    virtual std::uint32_t Release() noexcept = 0;
};

// The host's settings store for this plug-in.
struct IMoxConfig : IUnknown {
    static constexpr const MoxGuid& kIid = kIidIMoxConfig;
    virtual void SetInt(const char16_t* section, const char16_t* key, std::int64_t value) noexcept = 0;
    virtual std::int64_t GetInt(const char16_t* section, const char16_t* key, std::int64_t def) noexcept = 0;
    virtual void SetFloat(const char16_t* section, const char16_t* key, double value) noexcept = 0;
    virtual double GetFloat(const char16_t* section, const char16_t* key, double def) noexcept = 0;
    virtual void SetStr(const char16_t* section, const char16_t* key, const char16_t* value) noexcept = 0;
    // Leaves a zero-terminated string in buffer, never beyond sizeBytes.
    virtual std::uint32_t GetStr(const char16_t* section, const char16_t* key, char16_t* buffer,
                                 std::uint32_t sizeBytes, const char16_t* def) noexcept = 0;
    virtual void SetBin(const char16_t* section, const char16_t* key, const void* data,
                        std::uint32_t sizeBytes) noexcept = 0;
    virtual std::int32_t GetBin(const char16_t* section, const char16_t* key, void* buffer,
                                std::uint32_t sizeBytes) noexcept = 0;
};

// Host side: how the plug-in obtains its settings store.
struct IMoxHostServices : IUnknown {
    static constexpr const MoxGuid& kIid = kIidIMoxHostServices;
    virtual MoxStatus CreateObject(const MoxGuid* iid, const MoxGuid* owner, std::uintptr_t zero1,
                                   std::uintptr_t zero2, std::uintptr_t zero3, void** out) noexcept = 0;
};

// Host side: receives the settings table.
struct IMoxSettingSink : IUnknown {
    virtual std::int32_t AddSection(const SettingSection* section) noexcept = 0;
    virtual std::int32_t AddEntry(const SettingEntry* entry) noexcept = 0;
};

// Host side: one opened file. The plug-in calls only QueryInterface, AddRef,
// Release, GetRealFileName and GetBuffer.
struct IMoxFile : IUnknown {
    virtual std::int32_t Unused3() noexcept = 0;
    virtual std::int32_t Unused4() noexcept = 0;
    virtual std::int32_t Unused5() noexcept = 0;
    virtual std::int32_t Unused6() noexcept = 0;
    virtual std::int32_t Unused7() noexcept = 0;
    virtual std::int32_t Unused8() noexcept = 0;
    // Non-zero on success: a path in the system code page, readable by a renderer.
    virtual std::int32_t GetRealFileName(const char** name) noexcept = 0;
    // Non-zero on success: the whole file, readable until Open returns.
    virtual std::int32_t GetBuffer(const void** bytes, std::uint32_t* size) noexcept = 0;
};

struct IMoxDecoder : IUnknown {
    static constexpr const MoxGuid& kIid = kIidIMoxDecoder;
    virtual std::uint32_t Select(std::uint32_t songIndex, const SoundInfo** outInfo, void* extra1,
                                 std::uint32_t extra2) noexcept = 0;
    virtual std::uint32_t Render(void* buffer, std::uint32_t frames) noexcept = 0;
    virtual std::uint64_t Seek(std::uint64_t target, std::uint32_t extra) noexcept = 0;
    virtual std::int32_t Reserved(void* arg1, void* arg2) noexcept = 0;
};

struct IMoxDecoderModule : IUnknown {
    static constexpr const MoxGuid& kIid = kIidIMoxDecoderModule;
    virtual const ModuleInfo* GetInfo(const ModuleInfo** out) noexcept = 0;
    virtual std::uint32_t Open(const SoundInfo* requested, IMoxFile* file, void* extra,
                               IMoxDecoder** out) noexcept = 0;
    virtual std::int32_t EnumSettings(IMoxSettingSink* sink) noexcept = 0;
    virtual std::int32_t ApplySetting(const char16_t* section, const char16_t* key, std::uintptr_t arg3,
                                      std::uintptr_t arg4, const char16_t* value) noexcept = 0;
};

// The export's type: mox_CreateInstance(iid, out, host).
using CreateInstanceFn = MoxStatus (*)(const MoxGuid* iid, void** out, IUnknown* host);

// ---- the component-object base ---------------------------------------------

// IUnknown for one interface T, with an atomic count and the virtual destructor
// last in the table. The creator holds the first reference.
template <class T>
class ZuMoxUnknownImpl : public T {
public:
    MoxStatus QueryInterface(const MoxGuid* iid, void** out) noexcept override
    {
        if (out == nullptr) return E_INVALIDARG;
        if (iid != nullptr && (SameGuid(*iid, T::kIid) || SameGuid(*iid, kIidIUnknown))) {
            *out = static_cast<T*>(this);
            this->AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t AddRef() noexcept override { return static_cast<std::uint32_t>(++refCount); }
    std::uint32_t Release() noexcept override
    {
        const std::int32_t left = --refCount;
        if (left == 0) delete this;
        return static_cast<std::uint32_t>(left);
    }
    virtual ~ZuMoxUnknownImpl() = default;

protected:
    std::atomic<std::int32_t> refCount{1};
};

// Holds one reference on a reference-counted object and releases it in one
// place: when the holder goes, or at Reset. The reference is adopted, never
// added: a new object's first one, or one an out parameter handed over.
// Moved, never copied.
template <class T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* adopted) noexcept : object_(adopted) {}
    Ref(Ref&& other) noexcept : object_(other.Detach()) {}
    Ref& operator=(Ref&& other) noexcept
    {
        Reset(other.Detach());
        return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { Reset(); }

    T* Get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }
    // Hands the reference on to the caller, who releases it from then on.
    T* Detach() noexcept
    {
        T* object = object_;
        object_ = nullptr;
        return object;
    }
    // Releases the reference held, if any, and adopts adopted.
    void Reset(T* adopted = nullptr) noexcept
    {
        T* old = object_;
        object_ = adopted;
        if (old != nullptr) old->Release();
    }
    // For an out parameter that hands over a reference: what was held is released first.
    T** Put() noexcept
    {
        Reset();
        return &object_;
    }

private:
    T* object_ = nullptr;
};

}  // namespace velmidi::mox
