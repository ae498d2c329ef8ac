#pragma once
// The merge's waiting tracks, taken in the order a walk over every live track
// gives: smallest tick, lowest index on a tie. Tracks that play at one tick
// pause, in index order, at their next tick; those pausing at the same next
// tick form a run in index order by themselves, kept as a plain array
// (constant time a turn). Every other track waits in a winner tree over the
// track indices (log n a turn along a fixed path, without data-dependent
// branches). The next track is the smaller of the run's head and the tree's
// winner.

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

class TrackQueue {
public:
    // Room for count tracks, each waiting at most once.
    explicit TrackQueue(std::uint32_t count)
        : count_(count),
          tree_(static_cast<std::uint64_t*>(
              std::malloc(std::size_t{count} * (2 * sizeof(std::uint64_t) + 2 * sizeof(std::uint32_t)))))
    {
        if (tree_ == nullptr) return;
        for (std::uint32_t p = 0; p < 2 * count; ++p) tree_[p] = kEmpty;
        runs_[0].indices = reinterpret_cast<std::uint32_t*>(tree_ + 2 * std::size_t{count});
        runs_[1].indices = runs_[0].indices + count;
    }
    ~TrackQueue() { std::free(tree_); }
    TrackQueue(const TrackQueue&) = delete;
    TrackQueue& operator=(const TrackQueue&) = delete;

    bool Ok() const { return tree_ != nullptr; }

    // Track index waits for its turn at tick: a track that has just played,
    // or one that has not started yet.
    void Place(std::uint32_t tick, std::uint32_t index)
    {
        const Run& now = runs_[current_];
        Run& next = runs_[current_ ^ 1];
        // The next run only ever holds keys above every key of the current one.
        bool joins = next.size == 0 ? (now.pos == now.size || tick > now.tick)
                                    : (tick == next.tick && index > next.indices[next.size - 1]);
        if (joins) {
            if (next.size == 0) next.tick = tick;
            next.indices[next.size++] = index;
            Drop(index);
        } else {
            Update(index, TrackKey(tick, index));
            fromTree_ = false;
        }
    }

    // Track index, just taken by Next, waits no more (it finished).
    void Drop(std::uint32_t index)
    {
        if (fromTree_ && KeyIndex(takenKey_) == index) Update(index, kEmpty);
        fromTree_ = false;
    }

    // Takes the smallest key into *key; false when no track waits. The track
    // taken must be placed or dropped before the next call.
    bool Next(std::uint64_t* key)
    {
        Run* now = &runs_[current_];
        if (now->pos == now->size && runs_[current_ ^ 1].size != 0) {
            now->pos = now->size = 0;
            current_ ^= 1;
            now = &runs_[current_];
        }
        bool inRun = now->pos < now->size;
        std::uint64_t runKey = inRun ? TrackKey(now->tick, now->indices[now->pos]) : kEmpty;
        if (tree_[1] < runKey) {
            // Its leaf keeps the key until the track is placed or dropped.
            takenKey_ = tree_[1];
            fromTree_ = true;
            *key = takenKey_;
            return true;
        }
        if (!inRun) return false;
        ++now->pos;
        *key = runKey;
        return true;
    }

private:
    static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};

    struct Run {
        std::uint32_t* indices = nullptr;  // ascending, all at tick
        std::uint32_t tick = 0;
        std::uint32_t size = 0;
        std::uint32_t pos = 0;  // next to take
    };

    // Node p has the children 2p and 2p + 1 and holds the least key below it;
    // the leaves are count..2count-1 and the root is node 1.
    void Update(std::uint32_t index, std::uint64_t key)
    {
        std::uint32_t p = count_ + index;
        tree_[p] = key;
        for (; p > 1; p >>= 1) {
            std::uint64_t sibling = tree_[p ^ 1];
            key = sibling < key ? sibling : key;
            tree_[p >> 1] = key;
        }
    }

    std::uint32_t count_;
    std::uint64_t* tree_;  // 2 x count nodes (node 0 unused), then the two runs' arrays
    Run runs_[2];
    std::uint32_t current_ = 0;
    std::uint64_t takenKey_ = 0;
    bool fromTree_ = false;
};

}  // namespace velmidi::sequence::detail
