#pragma once
// The merge's order of waiting tracks as one number, tick then track index:
// the smallest key plays next, as a walk over every live track would choose.
// And the tree that finds the smallest key among the waiting tracks.

#include <cstdint>
#include <cstdlib>

#include "common/heap.h"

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

inline constexpr std::uint64_t kNoKey = ~std::uint64_t{0};

// A winner tree over the track indices: log n a change along a fixed path,
// without data-dependent branches. Node p has the children 2p and 2p + 1 and
// holds the least key below it; the leaves are count..2count-1 and the root
// is node 1.
class WinnerTree {
public:
    explicit WinnerTree(std::uint32_t count)
        : count_(count),
          nodes_(static_cast<std::uint64_t*>(
              common::HeapAllocate(std::size_t{count} * 2 * sizeof(std::uint64_t))))
    {
        if (nodes_ == nullptr) return;
        for (std::uint32_t p = 0; p < 2 * count; ++p) nodes_[p] = kNoKey;
    }
    ~WinnerTree() { std::free(nodes_); }
    WinnerTree(const WinnerTree&) = delete;
    WinnerTree& operator=(const WinnerTree&) = delete;

    bool Ok() const { return nodes_ != nullptr; }
    std::uint64_t Least() const { return nodes_[1]; }

    // The track's key (kNoKey: it waits here no more).
    void Set(std::uint32_t index, std::uint64_t key)
    {
        std::uint32_t p = count_ + index;
        nodes_[p] = key;
        for (; p > 1; p >>= 1) {
            std::uint64_t sibling = nodes_[p ^ 1];
            key = sibling < key ? sibling : key;
            nodes_[p >> 1] = key;
        }
    }

private:
    std::uint32_t count_;
    std::uint64_t* nodes_;  // 2 x count nodes, node 0 unused
};

// The tracks a queue keeps in its tree, and the one it last took from there,
// whose leaf keeps its key until the track is placed again or dropped.
class TreeWaiting {
public:
    explicit TreeWaiting(std::uint32_t count) : tree_(count) {}

    bool Ok() const { return tree_.Ok(); }

    void Place(std::uint32_t index, std::uint64_t key)
    {
        tree_.Set(index, key);
        taken_ = false;
    }

    // The track waits elsewhere now, or no more.
    void Forget(std::uint32_t index)
    {
        if (taken_ && KeyIndex(takenKey_) == index) tree_.Set(index, kNoKey);
        taken_ = false;
    }

    // Takes the tree's least key when it is below other.
    bool TakeBelow(std::uint64_t other, std::uint64_t* key)
    {
        if (tree_.Least() >= other) return false;
        takenKey_ = tree_.Least();
        taken_ = true;
        *key = takenKey_;
        return true;
    }

private:
    WinnerTree tree_;
    std::uint64_t takenKey_ = 0;
    bool taken_ = false;
};

}  // namespace velmidi::sequence::detail
