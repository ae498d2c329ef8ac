// The play order of velmidi play.
#include "host/playlist.h"

#include <algorithm>
#include <random>
#include <utility>

namespace velmidi::host {

// Keeps the play order as the vector itself plus an index into it. Shuffling reorders the songs in
// place, so the order before a mix is gone and Previous walks back through the current round only.
Playlist::Playlist(std::vector<std::filesystem::path> songs, bool loop, bool shuffle, std::uint32_t seed)
    : songs_(std::move(songs)), loop_(loop), shuffle_(shuffle), seed_(seed)
{
    if (shuffle_) Mix();
}

void Playlist::Mix()
{
    std::mt19937 random(seed_++);
    std::shuffle(songs_.begin(), songs_.end(), random);
}

bool Playlist::Next()
{
    if (index_ + 1 < songs_.size()) {
        ++index_;
        return true;
    }
    if (!loop_) return false;
    index_ = 0;
    if (shuffle_) Mix();
    return true;
}

void Playlist::Previous()
{
    // Tested before subtracting, because index_ is unsigned.
    if (index_ > 0)
        --index_;
    else if (loop_)
        index_ = songs_.size() - 1;
}

}  // namespace velmidi::host
