#pragma once
// The waiting tracks of a song with many tracks. Their states no longer fit
// the first-level cache, and with tracks of different rhythms nothing in the
// order of their turns lets the processor guess which bytes come next: the
// merge has to fetch them itself, ahead of the turn, so it must know which
// track follows the next.
//
// A track mostly waits for a tick a little ahead of the one playing, so those
// ticks are kept as a ring of slots, one a tick, each a bitmap over the track
// indices: a track is placed by setting its bit, and the tracks of a tick
// come out in index order by taking the lowest bit, which also names the one
// after. A track waiting further ahead than the ring reaches (or behind the
// ring's tick, when its clock wrapped) waits in the tree instead. The next
// track is the smaller of the ring's first and the tree's winner.

#include "sequence/waiting_tree.h"

namespace velmidi::sequence::detail {

class RingQueue {
public:
    // Room for count tracks, each waiting at most once.
    explicit RingQueue(std::uint32_t count)
        : tree_(count),
          summaryWords_((count + 4095) / 4096),
          slotWords_(summaryWords_ + (count + 63) / 64),
          span_(SpanFor(slotWords_)),
          ring_(static_cast<std::uint64_t*>(
              std::calloc(std::size_t{span_} * slotWords_ + span_ / 64, sizeof(std::uint64_t)))),
          occupied_(ring_ + std::size_t{span_} * slotWords_),
          slot_(ring_)
    {
    }
    ~RingQueue() { std::free(ring_); }
    RingQueue(const RingQueue&) = delete;
    RingQueue& operator=(const RingQueue&) = delete;

    bool Ok() const { return tree_.Ok() && ring_ != nullptr; }

    // Track index waits for its turn at tick: a track that has just played,
    // or one that has not started yet.
    void Place(std::uint32_t tick, std::uint32_t index)
    {
        std::uint32_t ahead = tick - now_;  // a tick behind the ring's wraps to a large distance
        if (ahead >= span_) {
            tree_.Place(index, TrackKey(tick, index));
            return;
        }
        std::uint32_t slot = tick & (span_ - 1);
        std::uint64_t* bits = ring_ + std::size_t{slot} * slotWords_;
        std::uint32_t word = index / 64;
        bits[summaryWords_ + word] |= Bit(index);
        bits[word / 64] |= Bit(word);
        occupied_[slot / 64] |= Bit(slot);
        ++ringSize_;
        tree_.Forget(index);
    }

    // Track index, just taken by Next, waits no more (it finished).
    void Drop(std::uint32_t index) { tree_.Forget(index); }

    // Takes the smallest key into *key; false when no track waits. The track
    // taken must be placed or dropped before the next call.
    bool Next(std::uint64_t* key)
    {
        std::uint64_t ringKey = kNoKey;
        if (ringSize_ != 0) {
            if (SlotEmpty()) MoveOn();
            ringKey = TrackKey(now_, Lowest());
        }
        if (tree_.TakeBelow(ringKey, key)) return true;
        if (ringKey == kNoKey) return false;
        std::uint32_t word = KeyIndex(ringKey) / 64;
        std::uint64_t& bits = slot_[summaryWords_ + word];
        bits &= ~Bit(KeyIndex(ringKey));
        slot_[word / 64] &= ~(Bit(word) * (bits == 0));
        --ringSize_;
        *key = ringKey;
        return true;
    }

    // The track the ring gives next, if any: a hint for fetching its bytes
    // early, and no promise (the tree may come first).
    bool PeekNext(std::uint32_t* index) const
    {
        if (SlotEmpty()) return false;
        *index = Lowest();
        return true;
    }

private:
    static constexpr std::uint32_t kRingBudgetWords = 32768;  // 256 KB of bitmaps at most
    static constexpr std::uint32_t kMinimumSpan = 64;
    static constexpr std::uint32_t kMaximumSpan = 4096;

    static constexpr std::uint64_t Bit(std::uint32_t n) { return std::uint64_t{1} << (n % 64); }

    // The most ticks, a power of two, whose slots fit the budget.
    static std::uint32_t SpanFor(std::uint32_t slotWords)
    {
        std::uint32_t span = kMaximumSpan;
        while (span > kMinimumSpan && std::uint64_t{span} * slotWords > kRingBudgetWords) span /= 2;
        return span;
    }

    // A slot is its summary (bit w set while word w has a bit), then its words.
    bool SlotEmpty() const
    {
        for (std::uint32_t s = 0; s < summaryWords_; ++s) {
            if (slot_[s] != 0) return false;
        }
        return true;
    }

    // The lowest index in the slot of now_, which holds one.
    std::uint32_t Lowest() const
    {
        std::uint32_t s = 0;
        while (slot_[s] == 0) ++s;
        std::uint32_t word = s * 64 + static_cast<std::uint32_t>(__builtin_ctzll(slot_[s]));
        return word * 64 + static_cast<std::uint32_t>(__builtin_ctzll(slot_[summaryWords_ + word]));
    }

    // From the emptied slot of now_ to the smallest tick the ring holds (it
    // holds one). Every tick in the ring is below now_ + span_, so that is the
    // next occupied slot round the ring.
    void MoveOn()
    {
        std::uint32_t slot = now_ & (span_ - 1);
        occupied_[slot / 64] &= ~Bit(slot);
        std::uint32_t w = slot / 64;
        std::uint64_t bits = occupied_[w] & (~std::uint64_t{0} << (slot % 64));
        while (bits == 0) {
            w = (w + 1) & (span_ / 64 - 1);
            bits = occupied_[w];
        }
        std::uint32_t next = w * 64 + static_cast<std::uint32_t>(__builtin_ctzll(bits));
        now_ += (next - slot) & (span_ - 1);
        slot_ = ring_ + std::size_t{next} * slotWords_;
    }

    TreeWaiting tree_;
    std::uint32_t summaryWords_;  // a slot's summary: a bit for each of its words
    std::uint32_t slotWords_;     // the summary, then a bit for each track
    std::uint32_t span_;          // ticks the ring reaches, a power of two
    std::uint64_t* ring_;         // span_ slots, then the occupied-slot bitmap
    std::uint64_t* occupied_;
    std::uint64_t* slot_;    // the slot of now_
    std::uint32_t now_ = 0;  // every tick in the ring lies in [now_, now_ + span_)
    std::uint32_t ringSize_ = 0;
};

}  // namespace velmidi::sequence::detail
