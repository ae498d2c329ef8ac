#pragma once
// A song loaded and merged from bytes that it keeps alive, plus readers for
// the packed event fields (a reference to one would be misaligned).

#include <utility>

#include "sequence/sequence.h"
#include "support/smf_builder.h"

namespace velmidi::sequence {

struct MergedSong {
    explicit MergedSong(testing::Bytes bytes, MergeExtent extent = MergeExtent::SongLength,
                        LoopSearch search = LoopSearch::Skip)
        : file(std::move(bytes))
    {
        loaded = seq.Load(file.data(), static_cast<std::uint32_t>(file.size()));
        merged = loaded && seq.MergeTracks(extent, search);
    }

    const SeqEvent& operator[](std::int32_t i) const { return seq.events[i]; }

    testing::Bytes file;
    SmfSequence seq;
    bool loaded = false;
    bool merged = false;
};

inline std::uint32_t MessageOf(const SeqEvent& e)
{
    return e.message;
}
inline std::int32_t TimeOf(const SeqEvent& e)
{
    return e.timeMs;
}

inline testing::Bytes PayloadOf(const SeqEvent& e)
{
    if (!OwnsSysEx(e.kind)) {
        std::uint32_t m = e.message;
        return {static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(m >> 8),
                static_cast<std::uint8_t>(m >> 16)};
    }
    const SysExBlock* b = e.sysEx;
    return testing::Bytes(b->data, b->data + b->length);
}

}  // namespace velmidi::sequence
