// The split path's per-port lists: port resets by maker, copies of reset and
// master-volume messages, the single-renderer list, and the silence offsets.
#include <gtest/gtest.h>

#include "split/event_list.h"
#include "split/split.h"

namespace velmidi::split {
namespace {

using sequence::SeqEvent;
using testing::EventList;
using testing::MessageBytes;
using testing::Note;
using testing::Short;
using testing::Sys;
using Bytes = std::vector<std::uint8_t>;

// Lists built for a hand-made song; freed again at the end of the test.
class Lists {
public:
    // The census has to come first: BuildPortLists reads its counts and used flags and puts the
    // lists into its slots. The lists point at the song's own events, so the EventList must
    // outlive this object and stay unchanged meanwhile.
    Lists(EventList& list, PortMode mode) : census_(TakePortCensus(list.data(), list.size(), mode))
    {
        ok_ = BuildPortLists(list.data(), list.size(), mode, census_, created_);
    }
    // Runs also when building failed or an ASSERT left the test early. The lists of pointers go
    // first, then the created events that some of them point to.
    ~Lists()
    {
        FreePortLists(census_);
        FreeCreatedEvents(created_);
    }
    bool ok() const { return ok_; }
    const PortSlot& slot(int k) const { return census_.slots[k]; }
    // Neither index is checked, so tests assert ok() and the list's length before they read an
    // entry.
    const SeqEvent& at(int k, int i) const { return *census_.slots[k].events[i]; }
    const CreatedEvents& created() const { return created_; }

private:
    PortCensus census_;
    // Holds the events that are not in the song: port resets and copies of messages for other
    // ports.
    CreatedEvents created_;
    bool ok_ = false;
};

struct ResetCase {
    const char* name;
    Bytes makerMessage;  // somewhere in the song; empty for none
    Bytes wantReset;
};

// The maker message stands at 500 ms, behind both notes, and still decides the resets at 0 ms. It
// is therefore no reset before the first note, and each used port gets one made for it.
TEST(PortLists, EveryPortStartsWithTheResetOfTheSongsMaker)
{
    const Bytes roland = {0xF0, 0x41, 0x10, 0x45, 0x12, 0x10, 0x00, 0x00, 0x41, 0xF7};
    const Bytes yamaha = {0xF0, 0x43, 0x10, 0x4C, 0x02, 0x01, 0x00, 0x01, 0xF7};
    const ResetCase cases[] = {
        {"no maker: GM System On", {}, testing::kGmOn},
        {"Roland: GS single mode", roland, testing::kGsSingle},
        {"Yamaha: XG System On", yamaha, testing::kXgOn},
    };
    for (const ResetCase& c : cases) {
        SCOPED_TRACE(c.name);
        EventList list{Note(10, 0), Note(20, 1)};
        if (!c.makerMessage.empty()) list.Add(Sys(500, 1, c.makerMessage));
        Lists lists(list, PortMode::SplitPerPort);
        ASSERT_TRUE(lists.ok());
        for (int k = 0; k < 2; ++k) {
            const PortSlot& slot = lists.slot(k);
            ASSERT_GE(slot.listCount, 2);
            // listCount is the planned length and filled the number of entries written; a
            // difference would leave entries unset or run past the end.
            EXPECT_EQ(slot.filled, slot.listCount);
            EXPECT_EQ(MessageBytes(lists.at(k, 0)), c.wantReset);
            // The plus makes a temporary value, so that EXPECT_EQ binds its reference to that and
            // not to the field itself.
            EXPECT_EQ(+lists.at(k, 0).timeMs, 0);
            EXPECT_EQ(lists.at(k, 0).port, k);
            EXPECT_EQ(+lists.at(k, 1).timeMs, 10 + 10 * k);  // then the port's own events
        }
        EXPECT_EQ(lists.slot(2).events, nullptr);
        // One reset for each of the two ports and nothing else: the maker message is not copied to
        // port 0.
        EXPECT_EQ(lists.created().count, 2);
    }
}

// The song's reset on port 1 at 5 ms comes before the first note at 10 ms. Port 0 gets a copy at
// the same time and no port resets are made, so each list is just the reset and one note.
TEST(PortLists, AResetBeforeTheFirstNoteIsCopiedInsteadOfPortResets)
{
    EventList list{Sys(5, 1, testing::kGsReset), Note(10, 0), Note(20, 1)};
    Lists lists(list, PortMode::SplitPerPort);
    ASSERT_TRUE(lists.ok());
    ASSERT_EQ(lists.slot(0).listCount, 2);
    ASSERT_EQ(lists.slot(1).listCount, 2);
    const SeqEvent& copy = lists.at(0, 0);
    EXPECT_EQ(copy.kind, sequence::EventKind::GsReset);
    EXPECT_EQ(+copy.timeMs, 5);
    EXPECT_EQ(copy.port, 0);
    EXPECT_EQ(MessageBytes(copy), testing::kGsReset);
    EXPECT_NE(static_cast<const void*>(copy.sysEx),
              static_cast<const void*>(list.data()[0].sysEx));  // a block of its own
    EXPECT_EQ(&lists.at(1, 0), &list.data()[0]);                // the original stays on its port
    EXPECT_EQ(+lists.at(0, 1).timeMs, 10);
}

// Master volume is meant for the whole device, but each port has its own list, so the other used
// ports need a copy.
TEST(PortLists, MasterVolumeReachesEveryOtherUsedPortOnce)
{
    EventList list{Sys(0, 0, testing::kMasterVolume), Note(10, 0), Note(10, 2), Note(10, 5)};
    Lists lists(list, PortMode::SplitPerPort);
    ASSERT_TRUE(lists.ok());
    // Port 0: its reset, the recorded message, its note; ports 2 and 5: their
    // reset, one copy, their note.
    for (int k : {0, 2, 5}) {
        SCOPED_TRACE(k);
        ASSERT_EQ(lists.slot(k).listCount, 3);
        EXPECT_EQ(lists.slot(k).filled, 3);
        EXPECT_EQ(lists.at(k, 1).kind, sequence::EventKind::MasterVolume);
        // The copies carry the port they were made for, not port 0 of the original.
        EXPECT_EQ(lists.at(k, 1).port, k);
        EXPECT_EQ(lists.at(k, 2).kind, sequence::EventKind::NoteOn);
    }
    EXPECT_EQ(&lists.at(0, 1), &list.data()[0]);
    EXPECT_EQ(lists.created().count, 3 + 2);  // three port resets, two copies
}

// All ports share slot 0, so only the port field of an event tells where it belongs. Resets follow
// port order, although port 3 has the first event of the song.
TEST(PortLists, SingleModeHasOneListWithResetsInPortOrderAndCopiesBehindTheOriginal)
{
    EventList list{Short(0, 3, {0xC0, 1}), Sys(1, 3, testing::kMasterVolume), Note(10, 0), Note(12, 3)};
    Lists lists(list, PortMode::OneRenderer);
    ASSERT_TRUE(lists.ok());
    const PortSlot& slot = lists.slot(0);
    // Two port resets, the four events of the song and one copy of the master volume for port 0.
    ASSERT_EQ(slot.listCount, 2 + 4 + 1);
    EXPECT_EQ(slot.filled, slot.listCount);
    EXPECT_EQ(lists.at(0, 0).port, 0);
    EXPECT_EQ(lists.at(0, 1).port, 3);
    EXPECT_EQ(lists.at(0, 0).kind, sequence::EventKind::GmSystemOn);
    EXPECT_EQ(lists.at(0, 1).kind, sequence::EventKind::GmSystemOn);
    EXPECT_EQ(&lists.at(0, 2), &list.data()[0]);
    EXPECT_EQ(&lists.at(0, 3), &list.data()[1]);
    EXPECT_EQ(lists.at(0, 4).kind, sequence::EventKind::MasterVolume);  // the copy for port 0
    EXPECT_EQ(lists.at(0, 4).port, 0);
    // The copy went in directly behind its original, before the next event of the song.
    EXPECT_EQ(&lists.at(0, 5), &list.data()[2]);
    for (int k = 1; k < kPortCount; ++k) EXPECT_EQ(lists.slot(k).events, nullptr);
}

TEST(PortLists, SingleModeFileMarksEachPortChange)
{
    EventList list{Note(10, 0), Note(12, 3)};
    Lists lists(list, PortMode::OneRenderer);
    ASSERT_TRUE(lists.ok());
    SmfByteBuffer buffer;
    // The true asks for port changes to be written, which this shared list needs to keep its ports
    // apart.
    ASSERT_TRUE(BuildPortSmf(lists.slot(0).events, lists.slot(0).listCount, true, buffer));
    const Bytes file(buffer.data, buffer.data + buffer.length);
    // The bytes were copied into file above, so the buffer can go before the checks.
    SmfBufferFree(buffer);
    // Two port resets, the second behind FF 21 01 03, then note 0 behind a
    // return to port 0 and note 3 behind port 3 again.
    const Bytes want = {0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x00, 0xFF, 0x21, 0x01, 0x03, 0x00,
                        0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x00, 0xFF, 0x21, 0x01, 0x00, 0x81, 0x40,
                        0x90, 60,   100,  0x00, 0xFF, 0x21, 0x01, 0x03, 0x26, 0x90, 60,   100};
    // The first 29 bytes are the file header (14), the track header (8) and the tempo event (7).
    // The size is asserted first because the range below would otherwise run past the end.
    ASSERT_GE(file.size(), 29 + want.size());
    EXPECT_EQ(Bytes(file.begin() + 29, file.begin() + 29 + static_cast<long>(want.size())), want);
}

// Building succeeds with nothing to do, so null events alone do not mean failure.
TEST(PortLists, AnEmptySongHasNoLists)
{
    EventList list;
    Lists lists(list, PortMode::SplitPerPort);
    EXPECT_TRUE(lists.ok());
    for (int k = 0; k < kPortCount; ++k) EXPECT_EQ(lists.slot(k).events, nullptr);
}

struct OffsetCase {
    const char* name;
    std::int32_t skipSilence;
    std::uint32_t want0, want2, want4;
};

// The first note of the song is at 1200 ms on port 2. With skipping on, port 0 keeps 3000 - 1200 =
// 1800 ms of silence and port 2 none; with it off, the times stay as they were.
TEST(SilenceOffsets, SkippingMakesEachPortsNoteRelativeToTheSongsFirst)
{
    const OffsetCase cases[] = {
        {"skip on", 1, 1800, 0, kNoNote},
        {"skip off", 0, 3000, 1200, kNoNote},
    };
    for (const OffsetCase& c : cases) {
        SCOPED_TRACE(c.name);
        EventList list{Short(0, 4, {0xC0, 1}), Note(1200, 2), Note(3000, 0)};
        // The offsets overwrite firstNoteMs in the slots, so each case needs a new census.
        PortCensus census = TakePortCensus(list.data(), list.size(), PortMode::SplitPerPort);
        ApplySilenceOffsets(census, c.skipSilence);
        EXPECT_EQ(census.slots[0].firstNoteMs, c.want0);
        EXPECT_EQ(census.slots[2].firstNoteMs, c.want2);
        EXPECT_EQ(census.slots[4].firstNoteMs, c.want4);  // no note: no silence either way
        // The time for the whole song is not shifted with the slots.
        EXPECT_EQ(census.firstNoteMs, 1200u);
    }
}

}  // namespace
}  // namespace velmidi::split
