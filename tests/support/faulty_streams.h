#pragma once
// Renderers that misbehave while they stream, and what still comes through:
// the faulty renderer under each fault's name, how a test pulls the stream,
// and how much of the renderer's counting pattern arrives. The renderer
// tests play each one on a single link, the integration tests on both of
// Open's paths; both loop over this one table.

#include <cstddef>
#include <cstdint>

namespace velmidi::testing {

inline constexpr std::uint32_t kPatternBytes = 300000;  // the faulty renderer's counting pattern
inline constexpr std::uint32_t kBlockFrames = 2048;     // one of its blocks, at 16-bit stereo

enum class Pull : std::uint8_t {
    AtOnce,            // one Render for more than the whole pattern
    InBlocks,          // one block a Render, until a Render falls short
    InBlocksOnAnswer,  // the same, each sent once the renderer has repeated its last answer
};

struct FaultyStream {
    const char* name;
    const char* fault;
    Pull pull;
    std::uint32_t patternBytes;  // the pattern's first bytes that arrive, from each renderer
    bool numbered;               // it offers our extension and numbers its answers
    bool posixOnly;              // a mapping cut under the view, or a child's stdout: POSIX rules
};

inline constexpr FaultyStream kFaultyStreams[] = {
    // Blocks of 10000, 0, 4000, 1 and 7000 bytes, then the cut: 5250 whole frames.
    {"a mapping cut to nothing under the view", "truncate-0", Pull::AtOnce, 21000, false, true},
    {"a mapping cut to a page under the view", "truncate-4096", Pull::AtOnce, 21000, false, true},
    {"what the renderer prints never reaches our stdout", "stdout_junk", Pull::AtOnce, kPatternBytes, false,
     true},
    // One request per Render, sent while the second answer to the one before is pending.
    {"an answer given twice counts for its request alone", "answer_twice", Pull::InBlocksOnAnswer,
     kPatternBytes, false, false},
    // Every block request first sees the previous answer again: taken for
    // this one's, the stream would hold each block twice.
    {"answers numbered for the request before are refused", "stale_answers", Pull::InBlocks, kPatternBytes,
     true, false},
};

// Byte b of the counting pattern.
inline std::uint8_t PatternByte(std::size_t b)
{
    return static_cast<std::uint8_t>(b % 251);
}

// 16-bit sample s of the pattern as a decoder hands it on (scaled as the mix
// scales it), added up over the renderers that each deliver it.
inline double PatternSample(std::size_t s, std::size_t renderers)
{
    const auto value = static_cast<std::int16_t>(
        static_cast<std::uint16_t>(PatternByte(2 * s) | PatternByte(2 * s + 1) << 8));
    return static_cast<double>(renderers) * (value / 32768.0);
}

}  // namespace velmidi::testing
