#pragma once
// The merge's waiting tracks as a binary min-heap on (tick, index): the next
// track is found in log n steps instead of a walk over every live track, in
// exactly the walk's order (smallest tick, lowest index on a tie).

#include <cstdint>
#include <cstdlib>

namespace velmidi::sequence::detail {

inline constexpr std::uint64_t TrackKey(std::uint32_t tick, std::uint32_t index)
{
    return (std::uint64_t{tick} << 32) | index;
}
inline constexpr std::uint32_t KeyTick(std::uint64_t key)
{
    return static_cast<std::uint32_t>(key >> 32);
}
inline constexpr std::uint32_t KeyIndex(std::uint64_t key)
{
    return static_cast<std::uint32_t>(key);
}

class TrackHeap {
public:
    explicit TrackHeap(std::uint32_t capacity)
        : keys_(static_cast<std::uint64_t*>(std::malloc((capacity ? capacity : 1) * sizeof(std::uint64_t))))
    {
    }
    ~TrackHeap() { std::free(keys_); }
    TrackHeap(const TrackHeap&) = delete;
    TrackHeap& operator=(const TrackHeap&) = delete;

    bool Ok() const { return keys_ != nullptr; }
    bool Empty() const { return size_ == 0; }
    std::uint64_t Top() const { return keys_[0]; }

    // Keys pushed in increasing order keep the heap order without sifting.
    void AppendAscending(std::uint64_t key) { keys_[size_++] = key; }

    std::uint64_t Pop()
    {
        std::uint64_t top = keys_[0];
        --size_;
        if (size_ != 0) SiftDown(keys_[size_]);
        return top;
    }

    // Pushes key and pops the minimum in one sift.
    std::uint64_t ReplaceTop(std::uint64_t key)
    {
        std::uint64_t top = keys_[0];
        SiftDown(key);
        return top;
    }

private:
    void SiftDown(std::uint64_t key)
    {
        std::uint32_t i = 0;
        for (;;) {
            std::uint32_t child = 2 * i + 1;
            if (child >= size_) break;
            if (child + 1 < size_ && keys_[child + 1] < keys_[child]) ++child;
            if (keys_[child] >= key) break;
            keys_[i] = keys_[child];
            i = child;
        }
        keys_[i] = key;
    }

    std::uint64_t* keys_;
    std::uint32_t size_ = 0;
};

}  // namespace velmidi::sequence::detail
