// The fade that ends a looped song: a raised-cosine gain from 1 to exactly 0
// over the fade's frames, worked out from the stream position of each
// frame, so that Render sizes and Seeks cannot move it.
#include <cmath>
#include <cstring>

#include "renderer/renderer.h"

namespace velmidi::renderer {
namespace {

constexpr double kPi = 3.14159265358979323846;

std::uint64_t FrameAt(std::uint32_t ms, std::uint32_t sampleRate)
{
    return std::uint64_t{ms} * sampleRate / 1000;
}

// The gain of one frame: 1 before the fade, falling without a rise to 0 at
// the fade's last frame.
double Gain(std::uint64_t frame, std::uint64_t start, std::uint64_t end)
{
    if (frame < start) return 1.0;
    if (end <= start + 1 || frame + 1 >= end) return 0.0;
    const double x = static_cast<double>(frame - start) / static_cast<double>(end - 1 - start);
    return 0.5 * (1.0 + std::cos(kPi * x));
}

}  // namespace

std::uint32_t LoopFade::FramesLeft(std::uint64_t position, std::uint32_t frames,
                                   std::uint32_t sampleRate) const
{
    if (!on) return frames;
    const std::uint64_t end = FrameAt(endMs, sampleRate);
    if (position >= end) return 0;
    return end - position < frames ? static_cast<std::uint32_t>(end - position) : frames;
}

void LoopFade::Apply(void* buffer, std::int32_t bitsPerSample, std::uint64_t position, std::uint32_t frames,
                     std::uint32_t sampleRate) const
{
    if (!on) return;
    const std::uint64_t start = FrameAt(startMs, sampleRate);
    const std::uint64_t end = FrameAt(endMs, sampleRate);
    if (position + frames <= start) return;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    for (std::uint32_t f = position >= start ? 0 : static_cast<std::uint32_t>(start - position); f < frames;
         ++f) {
        const double g = Gain(position + f, start, end);
        for (int ch = 0; ch < 2; ++ch) {
            const std::size_t i = std::size_t{f} * 2 + ch;
            if (bitsPerSample == mox::kFloat64Bits) {
                auto* s = reinterpret_cast<double*>(bytes) + i;
                *s *= g;
            } else if (bitsPerSample == 16) {
                std::int16_t s;
                std::memcpy(&s, bytes + 2 * i, 2);
                s = static_cast<std::int16_t>(std::lrint(s * g));
                std::memcpy(bytes + 2 * i, &s, 2);
            } else if (bitsPerSample == 24) {
                std::uint8_t* p = bytes + 3 * i;
                std::int32_t s =
                    static_cast<std::int32_t>(std::uint32_t{p[0]} << 8 | std::uint32_t{p[1]} << 16 |
                                              std::uint32_t{p[2]} << 24) >>
                    8;
                s = static_cast<std::int32_t>(std::lrint(s * g));
                p[0] = static_cast<std::uint8_t>(s);
                p[1] = static_cast<std::uint8_t>(s >> 8);
                p[2] = static_cast<std::uint8_t>(s >> 16);
            }
        }
    }
}

}  // namespace velmidi::renderer
