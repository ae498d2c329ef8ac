#pragma once
// What the details of a song are gathered with: a growable list in a plain
// heap block, song times for ticks, and the song's words.

#include <cstdint>
#include <cstdlib>

#include "sequence/sequence.h"

namespace velmidi::sequence::detail {

// Records of trivially copyable T, grown by half again. A failed growth
// keeps what was there and marks the list failed; nothing throws.
template <typename T>
struct HeapList {
    T* items = nullptr;
    std::int32_t count = 0;
    std::int32_t capacity = 0;
    bool failed = false;

    void Add(const T& item)
    {
        if (failed) return;
        if (count == capacity) {
            const std::int64_t grown = capacity < 16 ? 16 : std::int64_t{capacity} + capacity / 2;
            void* bigger = grown > INT32_MAX
                               ? nullptr
                               : std::realloc(items, static_cast<std::size_t>(grown) * sizeof(T));
            if (bigger == nullptr) {
                failed = true;
                return;
            }
            items = static_cast<T*>(bigger);
            capacity = static_cast<std::int32_t>(grown);
        }
        items[count++] = item;
    }
    void Free()
    {
        std::free(items);
        *this = HeapList{};
    }
};

// Song time of tick on the sequence's tempo map, looked up on a cursor of
// the caller's (ticks that never decrease walk the map once); -1 past what
// a song time can hold.
struct TickClock {
    std::int32_t cursor = 0;
    std::uint32_t lastTick = 0;
};
std::int32_t SongTimeAt(const SmfSequence& seq, TickClock& clock, std::uint64_t tick);

// The song's words as the source they come from gives them, in tick order
// with their song times; names are the tracks' names, to find "Words" by.
// False when memory runs out (the list is then freed).
bool GatherSongLyrics(const SmfSequence& seq, const TrackName* names, std::int32_t nameCount,
                      HeapList<Syllable>& out, LyricSource& source);

}  // namespace velmidi::sequence::detail
