// The decoder of a split song: asks every port's decoder for the same frames
// and adds their PCM into 64-bit floating-point stereo, neither scaled by the
// number of ports nor clipped.
#include <algorithm>
#include <bit>
#include <cstring>

#include "renderer/renderer.h"
#include "renderer/reserved.h"

namespace velmidi::renderer {

static_assert(std::endian::native == std::endian::little, "renderer PCM is read in place as little-endian");

namespace {

constexpr double kScale16 = 1.0 / 32768.0;    // 2^-15: -32768 adds exactly -1.0
constexpr double kScale24 = 1.0 / 8388608.0;  // 2^-23

// Plain loops over restrict pointers, so that the compiler vectorises them.
void MixPcm16(double* __restrict out, const std::uint8_t* __restrict scratch, std::size_t samples)
{
    const auto* in = reinterpret_cast<const std::int16_t*>(scratch);
    for (std::size_t i = 0; i < samples; ++i) out[i] += in[i] * kScale16;
}

// A 24-bit sample in the top three bytes of a word, sign-extended.
inline std::int32_t High24(std::uint32_t word)
{
    return static_cast<std::int32_t>(word) >> 8;
}

// Packed 3-byte little-endian signed samples. Four samples are three whole
// words: three loads instead of twelve byte loads, whatever the compiler
// makes of the stride of 3.
void MixPcm24(double* __restrict out, const std::uint8_t* __restrict scratch, std::size_t samples)
{
    std::size_t i = 0;
    for (; i + 4 <= samples; i += 4) {
        std::uint32_t w[3];
        std::memcpy(w, scratch + 3 * i, sizeof w);
        out[i] += High24(w[0] << 8) * kScale24;
        out[i + 1] += High24(w[0] >> 16 | w[1] << 16) * kScale24;
        out[i + 2] += High24(w[1] >> 8 | w[2] << 24) * kScale24;
        out[i + 3] += High24(w[2]) * kScale24;
    }
    for (; i < samples; ++i) {
        const std::uint8_t* p = scratch + 3 * i;
        out[i] += High24(std::uint32_t{p[0]} << 8 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 24) *
                  kScale24;
    }
}

// The sample width a sub-decoder delivers: 16 or 24, 0 for anything the mix
// cannot read (it is then not asked for frames at all).
int SampleBits(mox::IMoxDecoder* sub)
{
    const mox::SoundInfo* info = nullptr;
    sub->Select(1, &info, nullptr, 0);
    if (info == nullptr || info->channels != 2) return 0;
    return info->bitsPerSample == 16 || info->bitsPerSample == 24 ? info->bitsPerSample : 0;
}

// Every port's decoder when each of them can seek exactly, else none: the
// ports must stay in step, so one that can only restart decides for all.
bool ExactPorts(mox::IMoxDecoder* const* subs, VelmidiSinglePortDecoder** ports)
{
    bool any = false;
    for (int k = 0; k < kPortCount; ++k) {
        ports[k] = nullptr;
        if (subs[k] == nullptr) continue;
        ports[k] = dynamic_cast<VelmidiSinglePortDecoder*>(subs[k]);
        if (ports[k] == nullptr || !ports[k]->CanSeekExactly()) return false;
        any = true;
    }
    return any;
}

}  // namespace

VelmidiMultiPortDecoder::VelmidiMultiPortDecoder()
{
    std::memset(&info, 0, sizeof info);
    info.size = sizeof info;
}

VelmidiMultiPortDecoder::~VelmidiMultiPortDecoder()
{
    // Each sub-decoder stops its renderer and deletes its file as it goes.
    for (mox::IMoxDecoder*& sub : subDecoders) {
        if (sub != nullptr) sub->Release();
        sub = nullptr;
    }
}

std::uint32_t VelmidiMultiPortDecoder::Select(std::uint32_t songIndex, const mox::SoundInfo** outInfo, void*,
                                              std::uint32_t) noexcept
{
    if (outInfo != nullptr) *outInfo = nullptr;
    if (songIndex > 1) return 0;
    if (outInfo != nullptr) *outInfo = &info;
    return info.songCount;
}

std::uint32_t VelmidiMultiPortDecoder::Render(void* buffer, std::uint32_t frames) noexcept
{
    if (buffer == nullptr) return 0;
    const std::uint64_t leadIn = std::uint64_t{startOffsetMs} * info.sampleRate / 1000;
    frames = fade.FramesLeft(streamFrames + leadIn, frames, info.sampleRate);
    if (!portBitsRead) {
        // A port's format is settled when it is launched, so one look serves
        // the whole stream.
        for (int k = 0; k < kPortCount; ++k)
            portBits[k] =
                subDecoders[k] != nullptr ? static_cast<std::uint8_t>(SampleBits(subDecoders[k])) : 0;
        portBitsRead = true;
    }
    auto* out = static_cast<double*>(buffer);
    std::memset(out, 0, std::size_t{frames} * 2 * sizeof(double));
    // A request beyond the scratch area is served in pieces; a piece that no
    // port fills completely is the end of the stream.
    std::uint32_t done = 0;
    while (done < frames) {
        const std::uint32_t piece = std::min(frames - done, kMixMaxFrames);
        std::uint32_t most = 0;
        for (int k = 0; k < kPortCount; ++k) {
            mox::IMoxDecoder* sub = subDecoders[k];
            const int bits = portBits[k];
            if (sub == nullptr || bits == 0) continue;
            // Never read past what was asked for, whatever a decoder answers.
            const std::uint32_t got = std::min(sub->Render(mixScratch, piece), piece);
            if (bits == 16) {
                MixPcm16(out + 2 * std::size_t{done}, mixScratch, 2 * std::size_t{got});
            } else {
                MixPcm24(out + 2 * std::size_t{done}, mixScratch, 2 * std::size_t{got});
            }
            most = std::max(most, got);
        }
        done += most;
        if (most < piece) break;
    }
    fade.Apply(out, mox::kFloat64Bits, streamFrames + leadIn, done, info.sampleRate);
    streamFrames += done;
    return done;
}

std::uint64_t VelmidiMultiPortDecoder::Seek(std::uint64_t target, std::uint32_t extra) noexcept
{
    // Positions count from the song's start, so the skipped lead-in goes back in.
    const std::uint64_t leadIn = std::uint64_t{startOffsetMs} * info.sampleRate / 1000;
    if (target >= streamFrames + leadIn) return streamFrames + leadIn;
    // Every port starts again, the ones that have ended too, and the ones
    // whose own count lies behind the target because the lead-in is not in
    // it: a port only restarts for a target before its own position, and 0
    // is before every position but the start.
    std::uint64_t position = ~std::uint64_t{0};
    for (mox::IMoxDecoder* sub : subDecoders) {
        if (sub != nullptr) position = std::min(position, sub->Seek(0, extra));
    }
    streamFrames = position == ~std::uint64_t{0} ? 0 : position;
    return streamFrames + leadIn;
}

mox::MoxStatus VelmidiMultiPortDecoder::MoveTo(std::uint64_t target, std::uint64_t* reached) noexcept
{
    if (reached == nullptr) return mox::E_INVALIDARG;
    VelmidiSinglePortDecoder* ports[kPortCount];
    if (!ExactPorts(subDecoders, ports)) return mox::E_NOTIMPL;
    const std::uint64_t leadIn = std::uint64_t{startOffsetMs} * info.sampleRate / 1000;
    // Each port is moved to the same frame of the stream, counted from its
    // own start; the stream is where the furthest port got, since a port
    // that ended sooner holds silence from there on.
    const std::uint64_t frame = target > leadIn ? target - leadIn : 0;
    std::uint64_t furthest = 0;
    for (VelmidiSinglePortDecoder* port : ports) {
        if (port == nullptr) continue;
        const std::uint64_t start = port->StreamStart();
        const std::uint64_t got = port->SeekExactly(start + frame);
        furthest = std::max(furthest, got > start ? got - start : 0);
    }
    streamFrames = furthest;
    *reached = streamFrames + leadIn;
    return mox::S_OK;
}

std::int32_t VelmidiMultiPortDecoder::Reserved(void* arg1, void* arg2) noexcept
{
    return DecoderReserved(arg1, arg2);
}

}  // namespace velmidi::renderer
