#pragma once
// The merge's choice of the next track as a tournament (loser) tree over the
// keys (tick, index): the choice a walk over every live track makes
// (smallest tick, lowest index on a tie), found by replaying the one path from
// the played track's leaf to the root, log n steps without data-dependent
// branches, however the tracks' ticks interleave.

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

class TrackTournament {
public:
    // count >= 1 tracks; Ok() tells whether the nodes could be allocated.
    explicit TrackTournament(std::uint32_t count)
        : count_(count),
          nodes_(static_cast<std::uint64_t*>(std::malloc(3 * std::size_t{count} * sizeof(std::uint64_t))))
    {
    }
    ~TrackTournament() { std::free(nodes_); }
    TrackTournament(const TrackTournament&) = delete;
    TrackTournament& operator=(const TrackTournament&) = delete;

    bool Ok() const { return nodes_ != nullptr; }

    // Plays every match once; keyOf(i) gives track i's starting key.
    template <typename KeyOf>
    void Build(KeyOf keyOf)
    {
        // Node p has the children 2p and 2p + 1; the leaves are count..2count-1.
        // Scratch behind the nodes holds the winner of every subtree.
        std::uint64_t* winners = nodes_ + count_;
        for (std::uint32_t i = 0; i < count_; ++i) winners[count_ + i] = keyOf(i);
        for (std::uint32_t p = count_ - 1; p >= 1; --p) {
            std::uint64_t a = winners[2 * p], b = winners[2 * p + 1];
            winners[p] = a < b ? a : b;
            nodes_[p] = a < b ? b : a;  // each node keeps the loser of its match
        }
        nodes_[0] = winners[1];
    }

    std::uint64_t Winner() const { return nodes_[0]; }

    // The winner's key changed to key (same index): replays its path only.
    void ReplayWinner(std::uint64_t key)
    {
        for (std::uint32_t p = (KeyIndex(key) + count_) >> 1; p >= 1; p >>= 1) {
            std::uint64_t stored = nodes_[p];
            nodes_[p] = stored < key ? key : stored;
            key = stored < key ? stored : key;
        }
        nodes_[0] = key;
    }

private:
    std::uint32_t count_;
    std::uint64_t* nodes_;  // [0] the winner, [1, count) the losers, then 2 x count of build scratch
};

}  // namespace velmidi::sequence::detail
