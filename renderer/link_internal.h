#pragma once
// The link's own arithmetic and its access to the shared view, kept apart so
// that the decoders and the tests use the same rules as Launch.

#include <cstddef>
#include <cstdint>

#include "common/text16.h"
#include "renderer/renderer.h"

namespace velmidi::renderer {

// A builder over an emptied buffer: every text the link formats starts afresh.
inline common::Text16Builder NewText(char16_t* buffer, std::size_t units)
{
    if (buffer != nullptr && units != 0) buffer[0] = 0;
    return common::Text16Builder(buffer, units);
}

// Frames before the first sounding note: ms x rate / 1000, remainder dropped.
std::uint64_t StartFrames(std::uint32_t startMs, std::uint32_t sampleRate);
// Bytes of that many frames, held to the largest whole-frame count that the
// 32-bit silence counter can take.
std::uint32_t SilenceBytes(std::uint32_t bytesPerFrame, std::uint64_t frames);
// Sets the leading silence and the position a fresh stream starts from.
void ResetStartPosition(RendererLink& link, std::uint32_t bitsPerSample, std::uint32_t sampleRate);
// True when count bytes at offset lie inside a view of viewSize bytes.
inline bool FitsInView(std::uint32_t offset, std::uint64_t count, std::size_t viewSize)
{
    return std::uint64_t{offset} + count <= viewSize;
}

// Hands the renderer a request; an answer pending from before is dropped
// first, so that the next answer counts only for this request.
void SendRequest(RendererLink& link);
// Waits for the answer to the request just sent, as WaitRenderer answers.
// With numbered answers, one numbered for the request before is passed over,
// and any other number gives kAnswerOutOfTurn.
std::uint32_t AwaitAnswer(RendererLink& link);
inline constexpr std::uint32_t kAnswerOutOfTurn = 0xA0u;  // neither a wait result nor an index
// Takes the renderer's extension record when its tag offers one that fits the view.
void ReadExtensionTag(RendererLink& link);

}  // namespace velmidi::renderer
