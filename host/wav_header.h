#pragma once
// The WAV header velmidi writes itself where libsndfile's would not do: on a
// stream, which cannot be gone back into (the sizes say "unknown" the way sox
// writes it on a pipe, which readers take as "read to the end"), and for float samples, whose format chunk
// carries its extension size and is followed by a fact chunk, as sox and
// ffmpeg write them and read them without complaint.

#include <cstdint>
#include <string>
#include <vector>

namespace velmidi::host {

inline constexpr std::uint64_t kUnknownFrames = ~std::uint64_t{0};
inline constexpr std::uint32_t kUnknownDataBytes = 0x7FFFF000u;  // sox's mark for a length not known

struct WavLayout {
    std::uint32_t sampleRate = 44100;
    std::uint16_t channels = 2;
    std::uint16_t bitsPerSample = 16;  // 16 or 24 (integer PCM), 32 or 64 (float)
    bool floating = false;
};

// The words of a LIST INFO chunk (UTF-8; empty ones are left out).
struct WavInfo {
    std::string title;      // INAM
    std::string copyright;  // ICOP
    std::string comment;    // ICMT
    std::string software;   // ISFT
};

// The header up to the data chunk's size, the INFO list before the data
// when it has any word. frames kUnknownFrames: a stream of unknown length;
// otherwise the sizes for exactly that many frames.
std::vector<std::uint8_t> WavHeader(const WavLayout& layout, std::uint64_t frames, const WavInfo& info = {});

}  // namespace velmidi::host
