#pragma once
// The order velmidi play goes through its songs: as given or shuffled, once
// or round and round, with the player's next and previous.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace velmidi::host {

class Playlist {
public:
    // songs must not be empty. seed mixes the order when shuffle is set.
    Playlist(std::vector<std::filesystem::path> songs, bool loop, bool shuffle, std::uint32_t seed);

    const std::filesystem::path& Current() const { return songs_[index_]; }
    std::size_t Position() const { return index_; }  // 0-based, in the order played
    std::size_t Size() const { return songs_.size(); }
    // To the next song: false past the last one, unless the list loops,
    // when it starts again (freshly mixed when shuffled).
    bool Next();
    // To the song before; the first stays where it is, unless the list
    // loops, when the last comes before it.
    void Previous();

private:
    void Mix();

    std::vector<std::filesystem::path> songs_;
    std::size_t index_ = 0;
    bool loop_;
    bool shuffle_;
    std::uint32_t seed_;  // advanced at every mix, so every round has an order of its own
};

}  // namespace velmidi::host
