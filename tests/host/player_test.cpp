// The player's keys as terminals send them, and the order of a play list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/playlist.h"
#include "host/terminal_keys.h"

namespace velmidi::host {
namespace {

using K = PlayerKey;

// One KeyDecoder serves a whole case, so what an earlier read left unfinished is still there for
// the next; a fresh one per case keeps a dangling escape from changing the case after it.
TEST(PlayerKeys, DecodesPlainKeysAndArrowsEvenWhenSplit)
{
    struct Case {
        const char* name;
        std::vector<std::string> reads;  // what each read of the terminal returned
        std::vector<PlayerKey> want;
    };
    // Both + and = raise the volume, so the first case wants VolumeUp twice. In the passed-over
    // case x, z and two whole escape sequences yield nothing, and only the space and the q come
    // out: a decoder that dropped the escape alone would go on to read the rest of the sequence as
    // keys.
    const Case cases[] = {
        {"plain keys",
         {" +-=npq"},
         {K::PauseResume, K::VolumeUp, K::VolumeDown, K::VolumeUp, K::Next, K::Previous, K::Quit}},
        {"arrows", {"\x1b[C\x1b[D\x1b[A\x1b[B"}, {K::Forward10, K::Back10, K::Forward60, K::Back60}},
        {"application-mode arrows", {"\x1bOC\x1bOD"}, {K::Forward10, K::Back10}},
        {"an arrow split over three reads", {"\x1b", "[", "C"}, {K::Forward10}},
        {"a modified arrow", {"\x1b[1;5D"}, {K::Back10}},
        {"other keys and sequences passed over", {"xz\x1b[5~\x1b[H q"}, {K::PauseResume, K::Quit}},
        {"a lone escape before a key", {"\x1bq"}, {K::Quit}},
        {"capitals", {"NPQ"}, {K::Next, K::Previous, K::Quit}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyDecoder decoder;
        std::vector<PlayerKey> got;
        // The keys of all reads are joined before comparing, so a case fixes which keys come out
        // and in what order, but not which read delivers them.
        for (const std::string& read : c.reads) {
            const auto keys = decoder.Feed(read.data(), static_cast<int>(read.size()));
            got.insert(got.end(), keys.begin(), keys.end());
        }
        EXPECT_EQ(got, c.want);
    }
}

// Gives s0.mid, s1.mid and so on up to count - 1. They are bare names: no test here creates the
// files.
std::vector<std::filesystem::path> Songs(int count)
{
    std::vector<std::filesystem::path> songs;
    for (int i = 0; i < count; ++i) {
        // Appended piece by piece: GCC 12 takes a concatenation here for an overlapping copy.
        std::string name = "s";
        name += std::to_string(i);
        name += ".mid";
        songs.emplace_back(name);
    }
    return songs;
}

// The songs Next visits from the first, up to limit of them.
std::vector<std::string> Walk(Playlist& list, int limit)
{
    // The current song is taken before any move, and the limit is tested before Next is called.
    // The list is therefore left standing on the last song returned, and a looped list, whose Next
    // keeps succeeding, still ends.
    std::vector<std::string> seen{list.Current().string()};
    while (static_cast<int>(seen.size()) < limit && list.Next()) seen.push_back(list.Current().string());
    return seen;
}

TEST(PlayerPlaylist, GoesOnceOrRoundInOrder)
{
    struct Case {
        const char* name;
        bool loop;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"once", false, {"s0.mid", "s1.mid", "s2.mid"}},
        {"looped", true, {"s0.mid", "s1.mid", "s2.mid", "s0.mid", "s1.mid"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Five steps over three songs tell the two modes apart: the single pass ends by itself
        // after s2.mid, the loop goes on to s0.mid and s1.mid.
        Playlist list(Songs(3), c.loop, false, 1);
        EXPECT_EQ(Walk(list, 5), c.want);
    }
}

TEST(PlayerPlaylist, PreviousStopsAtTheFirstUnlessLooped)
{
    Playlist once(Songs(3), false, false, 1);
    once.Previous();
    EXPECT_EQ(once.Current(), "s0.mid");
    // One step forward and one back show that the refused Previous above left the list in working
    // order.
    once.Next();
    once.Previous();
    EXPECT_EQ(once.Current(), "s0.mid");
    Playlist looped(Songs(3), true, false, 1);
    looped.Previous();
    EXPECT_EQ(looped.Current(), "s2.mid");
}

TEST(PlayerPlaylist, ShuffleMixesEveryRoundAndKeepsEverySong)
{
    Playlist list(Songs(20), true, true, 7);
    const auto first = Walk(list, 20);
    // The first walk ends on the 20th song, so this step is what enters the second round. Without
    // it the second walk would start with the last song of the first.
    list.Next();
    const auto second = Walk(list, 20);
    std::vector<std::string> given;
    for (const auto& song : Songs(20)) given.push_back(song.string());
    EXPECT_NE(first, given) << "not mixed";
    EXPECT_NE(first, second) << "the second round has the first one's order";
    // Each round is copied, so sorting it leaves first and second as they were played.
    for (auto round : {first, second}) {
        std::sort(round.begin(), round.end());
        // Songs counts numerically, while strings sort s10.mid before s2.mid, so the given names
        // need the same sort. Equal sorted lists mean that no song is missing and none is played
        // twice in a round.
        std::vector<std::string> sorted = given;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(round, sorted);
    }
}

}  // namespace
}  // namespace velmidi::host
