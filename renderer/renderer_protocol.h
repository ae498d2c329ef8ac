#pragma once
// What the plug-in and a renderer program must agree on, written once for
// both sides: the named objects, the shared block and how it is read and
// written, the commands, the formats and rates, velmidi's extension of the
// protocol, and the limits both keep. The plug-in (renderer/) and our
// renderer program (synth/) include this; nothing here needs either of them.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "mox/velmidi.h"

namespace velmidi::renderer {

inline constexpr std::uint32_t kPathUnits = 260;  // every path buffer, and every object name
inline constexpr std::uint32_t kLinkNameUnits = 128;
inline constexpr std::uint32_t kNameSlotBytes = 256;  // the file-name slot, its last byte NUL
inline constexpr std::uint32_t kFormatFlagsAsked = 3;
inline constexpr std::uint32_t kFormat16Bit = 2;
inline constexpr std::uint32_t kFormat24Bit = 4;
inline constexpr std::uint32_t kRate44100 = 44100;  // what every renderer plays
inline constexpr std::uint32_t kRate48000 = 48000;  // what TimidiS4 plays besides
// A song uses ports 0 to kPortCount - 1 (later ones play as port 0), each
// with a renderer of its own on the split path.
using mox::kPortCount;
// Neither side reads a song file larger than this: the plug-in's hosts
// refuse it before they open it, and our renderer before it loads it.
using mox::kMaxSongBytes;

inline constexpr char16_t kAnswerEventPrefix[] = u"TimidiCP_Open";    // the plug-in's, set by the renderer
inline constexpr char16_t kRequestEventPrefix[] = u"TimidiCP_Close";  // the renderer's, set by the plug-in
inline constexpr char16_t kMappingPrefix[] = u"TimidiCP_Memory";      // the renderer's

enum class RendererCommand : std::int32_t { Play = -1, Stop = -2 };
enum class RendererKind : std::uint8_t { TimidiCP = 0, TimidiS4 = 1 };

// ---- the shared block ----------------------------------------------------------------
// The header of a renderer's shared memory; offsets from the start of the view.
struct SharedBlock {
    std::int32_t command;      // RendererCommand, or kSeekCommand
    std::uint32_t dataOffset;  // block PCM bytes, from the view start
    std::uint32_t dataLength;  // 0 allowed
    std::uint32_t sampleRate;
    std::uint32_t formatFlags;    // asked: kFormatFlagsAsked; answered: 2 = 16-bit, else 4 = 24-bit
    std::uint8_t rendererOwn[8];  // ours holds an ExtensionTag
    std::uint32_t nameOffset;     // kNameSlotBytes file-name slot; 0 = none
};
static_assert(sizeof(SharedBlock) == 32);
static_assert(offsetof(SharedBlock, dataOffset) == 4 && offsetof(SharedBlock, dataLength) == 8);
static_assert(offsetof(SharedBlock, sampleRate) == 12 && offsetof(SharedBlock, formatFlags) == 16);
static_assert(offsetof(SharedBlock, rendererOwn) == 20 && offsetof(SharedBlock, nameOffset) == 28);
static_assert(std::is_trivially_copyable_v<SharedBlock>);

// The other process writes the view: every field is read and written
// exactly once where the code says so, never cached, on both sides.
template <typename T>
T ReadShared(const T& field)
{
    return *static_cast<const volatile T*>(&field);
}
template <typename T>
void WriteShared(T& field, T value)
{
    *static_cast<volatile T*>(&field) = value;
}

// ---- sample rates --------------------------------------------------------------------
// One rule serves both sides: TimidiCP plays 44100 Hz only, TimidiS4 44100
// and 48000 Hz, and a rate a renderer does not play becomes 44100 Hz.
constexpr bool PlaysSampleRate(RendererKind kind, std::uint32_t rate)
{
    return rate == kRate44100 || (kind == RendererKind::TimidiS4 && rate == kRate48000);
}
constexpr std::uint32_t PlayableSampleRate(RendererKind kind, std::uint32_t rate)
{
    return PlaysSampleRate(kind, rate) ? rate : kRate44100;
}
// The plug-in's question, the rate to ask for: a setting of 0 or below is a
// fixed rate (its magnitude) that ignores the host; else the host's wish,
// 48000 Hz from 48000 up and 44100 Hz below, or the setting when the host
// has none (hostRate 0).
constexpr std::uint32_t SampleRateToAsk(RendererKind kind, std::int32_t settingRate, std::uint32_t hostRate)
{
    const std::uint32_t wanted = settingRate <= 0 ? static_cast<std::uint32_t>(-std::int64_t{settingRate})
                                 : hostRate == 0  ? static_cast<std::uint32_t>(settingRate)
                                 : hostRate >= kRate48000 ? kRate48000
                                                          : kRate44100;
    return PlayableSampleRate(kind, wanted);
}
// The renderer's answer, the rate it delivers when asked for askedRate.
constexpr std::uint32_t SampleRateToDeliver(RendererKind kind, std::uint32_t askedRate)
{
    return PlayableSampleRate(kind, askedRate);
}

// ---- velmidi's extension -------------------------------------------------------------
// A renderer that speaks it says so in the bytes of the shared block left to
// renderers, numbers its answers, and can move its song to any time without
// rendering up to it. A renderer that does not say so is driven with the
// plain commands alone.

// "vmsk": no block counter, flag word or leftover of a renderer that knows
// nothing of this reads so, together with the version and a record that fits.
inline constexpr std::uint32_t kExtensionMagic = 0x6B736D76u;
inline constexpr std::uint16_t kExtensionVersion = 1;
// Beside Play and Stop: move the song to ExtensionRecord::seekFrame, then answer.
inline constexpr std::int32_t kSeekCommand = -3;
// Answers with the number of the request before are dropped; this many in a
// row for one request and the renderer is taken as lost.
inline constexpr std::uint32_t kMostStaleAnswers = 64;

// The eight bytes at offset 20 of the shared block, written by the renderer
// before its start-up answer and read once by the plug-in after it.
struct ExtensionTag {
    std::uint32_t magic;         // kExtensionMagic
    std::uint16_t version;       // kExtensionVersion
    std::uint16_t recordOffset;  // ExtensionRecord, from the view start; 8-aligned, past the header
};
static_assert(sizeof(ExtensionTag) == 8);
static_assert(offsetof(ExtensionTag, version) == 4 && offsetof(ExtensionTag, recordOffset) == 6);
static_assert(std::is_trivially_copyable_v<ExtensionTag>);
inline constexpr std::uint32_t kExtensionTagOffset = 20;
static_assert(offsetof(SharedBlock, rendererOwn) == kExtensionTagOffset);

// Written by both sides, each field by one of them only.
struct ExtensionRecord {
    std::uint32_t requestSerial;  // plug-in: the number of its request, set before the request event
    std::uint32_t answerSerial;   // renderer: the number of the request answered, written last
    std::uint64_t
        seekFrame;  // plug-in, with kSeekCommand: frame of the renderer's stream (0 = its first note)
    std::uint64_t reachedFrame;  // renderer, after a seek: seekFrame, or less when the song ends sooner
    std::uint8_t reserved[8];
};
static_assert(sizeof(ExtensionRecord) == 32);
static_assert(offsetof(ExtensionRecord, answerSerial) == 4 && offsetof(ExtensionRecord, seekFrame) == 8);
static_assert(offsetof(ExtensionRecord, reachedFrame) == 16);
static_assert(std::is_trivially_copyable_v<ExtensionRecord>);

// A serial is the last word written before an event is set, and the first
// read after the event: it orders every other field of its request or answer.
inline void PublishSerial(std::uint32_t& serial, std::uint32_t value)
{
    std::atomic_ref<std::uint32_t>(serial).store(value, std::memory_order_release);
}
inline std::uint32_t ReadSerial(std::uint32_t& serial)
{
    return std::atomic_ref<std::uint32_t>(serial).load(std::memory_order_acquire);
}

}  // namespace velmidi::renderer
