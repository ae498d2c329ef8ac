// The census of a merged list and the choice between direct and split path.
#include <gtest/gtest.h>

#include "split/event_list.h"
#include "split/split.h"

namespace velmidi::split {
namespace {

using testing::EventList;
using testing::EventRow;
using testing::Note;
using testing::Short;
using testing::Sys;

// Takes a census of small hand-made songs and checks what is decided from it. Each test fills an
// EventList, hands its events and a PortMode to TakePortCensus, and compares the whole-song
// results and the per-port slots with values worked out by hand. The census then goes on, with the
// same mode, to TakesDirectPath, or to the functions that tell which ports were folded onto port
// 0. SongDuration is tested apart, since it needs no census.
struct Want {
    std::uint32_t firstNoteMs;
    std::int32_t firstNotePort;
    bool reset;
    SysExMaker maker;
    std::int32_t usedPortCount;
    bool direct;
};

// The braces of want follow the field order of Want: first note time, its port, reset, maker, port
// count, direct.
struct Case {
    const char* name;
    std::vector<EventRow> events;
    PortMode mode;
    Want want;
};

// In these rows the direct path is taken just when a reset stands before the first note and
// usedPortCount is 1. Two ports with a reset give 2 and split in mode 0, but mode 1 counts them as
// 1 and goes direct.
TEST(PortCensus, CountsPortsNotesResetsAndMaker)
{
    // A maker byte that is neither 0x41 nor 0x43 leaves the maker at Other and does not end the
    // search, so the 0x41 message at 900 ms is still found.
    const std::vector<std::uint8_t> other = {0xF0, 0x7D, 0x01, 0xF7};
    // Both rows that use this message put it behind the first note: the maker is looked for in the
    // whole list, while a reset counts only before the first note.
    const std::vector<std::uint8_t> roland = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40,
                                              0x01, 0x30, 0x00, 0x0F, 0xF7};
    const Case cases[] = {
        {"GM reset before the note, one port",
         {Sys(0, 0, testing::kGmOn), Note(100, 0)},
         PortMode::SplitPerPort,
         {100, 0, true, SysExMaker::Other, 1, true}},
        {"GS reset before the note",
         {Sys(0, 0, testing::kGsReset), Note(50, 0)},
         PortMode::SplitPerPort,
         {50, 0, true, SysExMaker::Roland, 1, true}},
        {"XG reset before the note",
         {Sys(0, 0, testing::kXgOn), Note(50, 0)},
         PortMode::SplitPerPort,
         {50, 0, true, SysExMaker::Yamaha, 1, true}},
        {"no reset takes the split path",
         {Short(0, 0, {0xC0, 5}), Note(10, 0)},
         PortMode::SplitPerPort,
         {10, 0, false, SysExMaker::Other, 1, false}},
        {"no reset takes the split path in mode 1 too",
         {Note(10, 0)},
         PortMode::OneRenderer,
         {10, 0, false, SysExMaker::Other, 1, false}},
        {"a reset after the first note does not count",
         {Note(10, 0), Sys(20, 0, testing::kGmOn)},
         PortMode::SplitPerPort,
         {10, 0, false, SysExMaker::Other, 1, false}},
        {"mode 1 multi-port with a reset goes direct",
         {Sys(0, 0, testing::kGmOn), Note(10, 0), Note(10, 3)},
         PortMode::OneRenderer,
         {10, 0, true, SysExMaker::Other, 1, true}},
        {"mode 0 two ports with a reset split",
         {Sys(0, 0, testing::kGmOn), Note(10, 0), Note(10, 1)},
         PortMode::SplitPerPort,
         {10, 0, true, SysExMaker::Other, 2, false}},
        {"ports 8 and up count as port 0",
         {Sys(0, 9, testing::kGmOn), Note(5, 200)},
         PortMode::SplitPerPort,
         {5, 0, true, SysExMaker::Other, 1, true}},
        {"velocity 0 is no sounding note",
         {Sys(0, 0, testing::kGmOn), Short(10, 0, {0x90, 60, 0})},
         PortMode::SplitPerPort,
         {kNoNote, -1, true, SysExMaker::Other, 1, true}},
        {"a reset before a silent note-on still counts",
         {Short(0, 0, {0x90, 60, 0}), Sys(5, 0, testing::kGmOn), Note(10, 0)},
         PortMode::SplitPerPort,
         {10, 0, true, SysExMaker::Other, 1, true}},
        {"universal SysEx leaves the maker Other",
         {Sys(0, 0, testing::kMasterVolume), Sys(1, 0, testing::kGmOn), Note(2, 0)},
         PortMode::SplitPerPort,
         {2, 0, true, SysExMaker::Other, 1, true}},
        {"a later Roland message after another maker's",
         {Sys(0, 0, other), Note(5, 0), Sys(900, 0, roland)},
         PortMode::SplitPerPort,
         {5, 0, false, SysExMaker::Roland, 1, false}},
        {"the first maker found stays",
         {Note(5, 0), Sys(6, 0, testing::kXgOn), Sys(7, 0, roland)},
         PortMode::SplitPerPort,
         {5, 0, false, SysExMaker::Yamaha, 1, false}},
        {"the earliest note decides, then the earlier in the list",
         {Note(300, 2), Note(300, 1), Note(400, 0)},
         PortMode::SplitPerPort,
         {300, 2, false, SysExMaker::Other, 3, false}},
        {"an empty list uses no port",
         {},
         PortMode::SplitPerPort,
         {kNoNote, -1, false, SysExMaker::Other, 0, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventList list{};
        for (const EventRow& row : c.events) list.Add(row);
        // The mode matters here as well as in TakesDirectPath, because usedPortCount depends on
        // it.
        const PortCensus census = TakePortCensus(list.data(), list.size(), c.mode);
        EXPECT_EQ(census.firstNoteMs, c.want.firstNoteMs);
        EXPECT_EQ(census.firstNotePort, c.want.firstNotePort);
        EXPECT_EQ(census.resetBeforeFirstNote, c.want.reset);
        EXPECT_EQ(census.sysExMaker, c.want.maker);
        EXPECT_EQ(census.usedPortCount, c.want.usedPortCount);
        EXPECT_EQ(TakesDirectPath(census, c.mode), c.want.direct);
    }
}

// A slot collects its own port's events, and slot 0 also those of ports 8 and up.
TEST(PortCensus, KeepsPerPortCountsAndFirstNotes)
{
    EventList list{Short(0, 3, {0xC0, 1}), Note(40, 3), Note(20, 12), Note(60, 0), Note(70, 3)};
    const PortCensus census = TakePortCensus(list.data(), list.size(), PortMode::SplitPerPort);
    // The note of port 12 at 20 ms and the note of port 0 at 60 ms.
    EXPECT_EQ(census.slots[0].eventCount, 2);
    EXPECT_EQ(census.slots[3].eventCount, 3);
    EXPECT_EQ(census.slots[0].firstNoteMs, 20u);  // port 12 is port 0
    // Not 0: the program change at 0 ms is counted as an event but is no note.
    EXPECT_EQ(census.slots[3].firstNoteMs, 40u);
    EXPECT_EQ(census.slots[1].firstNoteMs, kNoNote);
    EXPECT_TRUE(census.slots[0].used);
    EXPECT_FALSE(census.slots[1].used);
    EXPECT_TRUE(census.slots[3].used);
    // The census only counts; the lists themselves are made later by BuildPortLists.
    for (const PortSlot& slot : census.slots) EXPECT_EQ(slot.events, nullptr);
}

// With one renderer the event counts move to slot 0, but used and firstNoteMs still describe the
// real ports. Slot 0 therefore holds three events here and is still not used, so neither value can
// stand in for the other.
TEST(PortCensus, SingleModePutsEverythingInSlotZeroAndKeepsUsedFlags)
{
    EventList list{Note(10, 1), Note(20, 2), Note(30, 2)};
    const PortCensus census = TakePortCensus(list.data(), list.size(), PortMode::OneRenderer);
    EXPECT_EQ(census.slots[0].eventCount, 3);
    EXPECT_EQ(census.slots[1].eventCount, 0);
    EXPECT_EQ(census.slots[2].eventCount, 0);
    EXPECT_EQ(census.usedPortCount, 1);
    EXPECT_FALSE(census.slots[0].used);
    EXPECT_TRUE(census.slots[1].used);
    EXPECT_TRUE(census.slots[2].used);
    EXPECT_EQ(census.slots[2].firstNoteMs, 20u);
}

// Folding loses the port number in the slots, so the census keeps separately which ports it
// happened to.
TEST(PortCensus, KeepsWhichPortsFromEightUpWereFoldedAndTellsThem)
{
    struct FoldCase {
        const char* name;
        std::vector<EventRow> events;
        std::vector<int> folded;
        const char16_t* line;  // null: nothing to tell
    };
    // Port 9 comes first and twice in the third row, yet it is told once and behind 8. In the last
    // row port 64 has only a program change, which is enough to count it as folded.
    const FoldCase cases[] = {
        {"ports 0-7 only", {Note(0, 0), Note(10, 7)}, {}, nullptr},
        {"one folded port", {Note(0, 0), Note(10, 8)}, {8}, u"port 8 is played on port 0's channels"},
        {"two",
         {Note(0, 9), Note(10, 8), Note(20, 9)},
         {8, 9},
         u"ports 8 and 9 are played on port 0's channels"},
        {"three, the last 255",
         {Short(0, 64, {0xC0, 1}), Note(10, 255), Note(20, 12)},
         {12, 64, 255},
         u"ports 12, 64 and 255 are played on port 0's channels"},
    };
    for (const FoldCase& c : cases) {
        SCOPED_TRACE(c.name);
        EventList list;
        for (const EventRow& row : c.events) list.Add(row);
        // Folding is the same in both modes, so one expected result serves for both.
        for (const PortMode mode : {PortMode::SplitPerPort, PortMode::OneRenderer}) {
            const PortCensus census = TakePortCensus(list.data(), list.size(), mode);
            std::vector<int> folded;
            for (int port = 0; port < 256; ++port)
                if (IsFoldedPort(census, port)) folded.push_back(port);
            EXPECT_EQ(folded, c.folded);
            EXPECT_EQ(HasFoldedPorts(census), !c.folded.empty());
            // The leading x shows that the line is emptied even when there is nothing to tell:
            // without a terminator written at its start, the comparison with an empty string would
            // fail.
            char16_t line[renderer::kReportUnits] = {u'x'};
            EXPECT_EQ(DescribeFoldedPorts(census, line), c.line != nullptr);
            EXPECT_EQ(std::u16string(line), std::u16string(c.line != nullptr ? c.line : u""));
        }
    }
}

// One millisecond is 10000 units of 100 ns, so 61000 ms give 610000000.
TEST(SongDuration, IsMillisecondsInHundredNanoseconds)
{
    EXPECT_EQ(SongDuration(61000), 610000000u);
    EXPECT_EQ(SongDuration(0), 0u);
    // 4294967295 * 10000 is 42949672950000, far beyond 32 bits, so the multiplication has to be
    // done in 64 bits.
    EXPECT_EQ(SongDuration(-1), std::uint64_t{0xFFFFFFFFu} * 10000u);  // read as unsigned
}

}  // namespace
}  // namespace velmidi::split
