#pragma once
// velmidi's own addition to the renderer protocol, which the plug-in and our
// renderer program share: a renderer that speaks it says so in the bytes of
// the shared block left to renderers, numbers its answers, and can move its
// song to any time without rendering up to it. A renderer that does not say
// so is driven with the plain commands alone.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace velmidi::renderer {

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

}  // namespace velmidi::renderer
