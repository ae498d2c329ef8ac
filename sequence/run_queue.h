#pragma once
// The merge's waiting tracks. Tracks that play at one tick pause, in index
// order, at their next tick; those pausing at the same next tick form a run
// in index order by themselves, kept as a plain array (constant time a
// turn). Every other track waits in the tree. The next track is the smaller
// of the run's head and the tree's winner.

#include "common/heap.h"
#include "sequence/waiting_tree.h"

namespace velmidi::sequence::detail {

class RunQueue {
public:
    // Room for count tracks, each waiting at most once.
    explicit RunQueue(std::uint32_t count)
        : tree_(count),
          indices_(static_cast<std::uint32_t*>(
              common::HeapAllocate(std::size_t{count} * 2 * sizeof(std::uint32_t))))
    {
        if (indices_ == nullptr) return;  // no runs: Ok() says so, and nothing is placed
        runs_[0].indices = indices_;
        runs_[1].indices = indices_ + count;
    }
    ~RunQueue() { std::free(indices_); }
    RunQueue(const RunQueue&) = delete;
    RunQueue& operator=(const RunQueue&) = delete;

    bool Ok() const { return tree_.Ok() && indices_ != nullptr; }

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
            tree_.Forget(index);
        } else {
            tree_.Place(index, TrackKey(tick, index));
        }
    }

    // Track index, just taken by Next, waits no more (it finished).
    void Drop(std::uint32_t index) { tree_.Forget(index); }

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
        std::uint64_t runKey = inRun ? TrackKey(now->tick, now->indices[now->pos]) : kNoKey;
        if (tree_.TakeBelow(runKey, key)) return true;
        if (!inRun) return false;
        ++now->pos;
        *key = runKey;
        return true;
    }

private:
    struct Run {
        std::uint32_t* indices = nullptr;  // ascending, all at tick
        std::uint32_t tick = 0;
        std::uint32_t size = 0;
        std::uint32_t pos = 0;  // next to take
    };

    TreeWaiting tree_;
    std::uint32_t* indices_;  // the two runs' arrays
    Run runs_[2];
    std::uint32_t current_ = 0;
};

}  // namespace velmidi::sequence::detail
