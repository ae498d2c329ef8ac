// The per-port SMF writer: tick arithmetic with its carry, the encodings,
// port prefixes, the fixed frame of the file, create-new, and a round trip
// through the project's own loader and merge.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "split/event_list.h"
#include "split/split.h"
#include "split/written_smf.h"
#include "support/smf_builder.h"

namespace velmidi::split {
namespace {

using sequence::SeqEvent;
using testing::EventList;
using testing::Note;
using testing::Short;
using testing::Sys;
using Bytes = std::vector<std::uint8_t>;

// One track event as written: its delta and its bytes (meta events whole).
struct Item {
    // In ticks, counted from the item before.
    std::uint32_t delta;
    Bytes bytes;
    // Lets EXPECT_EQ compare whole vectors of items.
    bool operator==(const Item&) const = default;
};

// The events of the written track, without the leading tempo and the tail.
std::vector<Item> TrackItems(const Bytes& file)
{
    std::vector<Item> items;
    // Skips the file header (14 bytes), the track header (8) and the tempo event (7).
    std::size_t pos = 29;
    // The tail is six bytes, a three-byte delta and FF 2F 00, so reading stops when just these are
    // left.
    while (pos + 6 < file.size()) {
        Item item{testing::ReadVlq(file, pos), {}};
        const std::size_t start = pos;
        const std::uint8_t status = file[pos];
        if (status == 0xFF) {
            // A meta event has a type byte between its status and its length; SysEx below has its
            // length directly behind the status.
            pos += 2;
            const std::uint32_t length = testing::ReadVlq(file, pos);
            pos += length;
        } else if (status == 0xF0) {
            pos += 1;
            const std::uint32_t length = testing::ReadVlq(file, pos);
            pos += length;
        } else {
            // Program change and channel pressure (0xC0 to 0xDF) have one data byte, the other
            // channel messages two. This relies on the writer giving every message its status
            // byte; running status would throw the reading off.
            pos += (status >= 0xC0 && status <= 0xDF) ? 2 : 3;
        }
        item.bytes.assign(file.begin() + static_cast<long>(start), file.begin() + static_cast<long>(pos));
        items.push_back(item);
    }
    return items;
}

// Gives the file as a vector of its own, so that tests need not free the buffer.
Bytes Build(EventList& list, bool writePortChanges)
{
    std::vector<SeqEvent*> pointers = list.Pointers();
    SmfByteBuffer buffer;
    // EXPECT and not ASSERT, since a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_TRUE(BuildPortSmf(pointers.data(), list.size(), writePortChanges, buffer));
    Bytes file(buffer.data, buffer.data + buffer.length);
    SmfBufferFree(buffer);
    return file;
}

std::vector<std::uint32_t> Deltas(const Bytes& file)
{
    std::vector<std::uint32_t> deltas;
    for (const Item& item : TrackItems(file)) deltas.push_back(item.delta);
    return deltas;
}

// One millisecond is 19.2 ticks. The deltas for 1 to 5 ms add up to 19, 38, 58, 76 and 96 against
// the exact 19.2, 38.4, 57.6, 76.8 and 96, so the error stays below one tick and does not grow.
// Events in the same millisecond get delta 0.
TEST(SmfWriter, MillisecondsBecomeTicksWithTheCarryOfTheirFractions)
{
    EventList everyMs{Note(0, 0), Note(1, 0), Note(2, 0), Note(3, 0), Note(4, 0), Note(5, 0)};
    EXPECT_EQ(Deltas(Build(everyMs, false)), (std::vector<std::uint32_t>{0, 19, 19, 20, 18, 20}));
    EventList sameMs{Note(5, 0), Note(5, 0), Note(10, 0)};
    EXPECT_EQ(Deltas(Build(sameMs, false)), (std::vector<std::uint32_t>{96, 0, 96}));
}

// The low four bits of each status, here channel 5, must come through unchanged. The SysEx length
// is 5 for a message of six bytes, because it counts what follows F0, including the closing F7.
TEST(SmfWriter, EncodesEachKindWithItsStatusAndSysExWithItsLength)
{
    EventList list{Short(0, 0, {0xC5, 0x10}), Short(0, 0, {0xE5, 0x00, 0x40}), Short(0, 0, {0xD5, 0x22}),
                   Short(0, 0, {0xB5, 0x07, 0x64}), Sys(0, 0, testing::kGmOn)};
    const std::vector<Item> want = {
        {0, {0xC5, 0x10}},
        {0, {0xE5, 0x00, 0x40}},
        {0, {0xD5, 0x22}},
        {0, {0xB5, 0x07, 0x64}},
        {0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
    };
    EXPECT_EQ(TrackItems(Build(list, false)), want);
}

TEST(SmfWriter, SkipsNonMidiKindsAndTheirTimes)
{
    EventList list{Note(0, 0), Short(10, 0, {0x90, 0x80, 0x40}), Note(1, 0)};  // a None event at 10 ms
    // Guards the premise: a data byte of 0x80 or more makes this event None, and without that the
    // test would prove nothing.
    ASSERT_EQ(list.data()[1].kind, sequence::EventKind::None);
    // The note at 1 ms is measured from the one at 0 ms and gets 19 ticks; the skipped event's 10
    // ms leave no trace.
    EXPECT_EQ(Deltas(Build(list, false)), (std::vector<std::uint32_t>{0, 19}));
}

struct PortCase {
    const char* name;
    std::vector<std::uint8_t> ports;
    bool writePortChanges;
    std::vector<Item> want;
};

// The writer starts out on port 0, so a first event there needs no prefix, while one on port 3
// does. Ports are folded before they are compared, so going from 0 to 8 to 255 is no change.
TEST(SmfWriter, WritesAPortPrefixAtEachChangeWhenAsked)
{
    const Bytes n = {0x90, 60, 100};
    // The prefix itself is FF 21 01 and the port.
    auto prefix = [](std::uint8_t p) { return Item{0, {0xFF, 0x21, 0x01, p}}; };
    const PortCase cases[] = {
        {"0 0 2 2 0", {0, 0, 2, 2, 0}, true, {{0, n}, {0, n}, prefix(2), {0, n}, {0, n}, prefix(0), {0, n}}},
        {"ports 8 and up are port 0", {0, 8, 255}, true, {{0, n}, {0, n}, {0, n}}},
        {"a first event on port 3", {3}, true, {prefix(3), {0, n}}},
        {"ports ignored when not asked", {0, 2, 0}, false, {{0, n}, {0, n}, {0, n}}},
    };
    for (const PortCase& c : cases) {
        SCOPED_TRACE(c.name);
        EventList list;
        for (std::uint8_t port : c.ports) list.Add(Note(0, port));
        EXPECT_EQ(TrackItems(Build(list, c.writePortChanges)), c.want);
    }
}

// The frame is written even with no event to put in it: 14 bytes of file header, 8 of track header
// and 13 of track data, the tempo event (7) and the tail (6).
TEST(SmfWriter, AListWithoutMidiEventsIsTheBareThirtyFiveByteFile)
{
    EventList list{Short(0, 0, {0x90, 0x80, 0x80})};
    // 0x03C0 is 960 ticks per quarter note and 0x00C350 is 50000 microseconds per quarter note,
    // which gives the 19.2 ticks per millisecond. The tail's delta 81 E1 00 is 28800 ticks, or 1.5
    // seconds.
    const Bytes want = {'M',  'T',  'h',  'd',  0,    0,    0,    6,    0,    0,    0,    1,
                        0x03, 0xC0, 'M',  'T',  'r',  'k',  0,    0,    0,    13,   0x00, 0xFF,
                        0x51, 0x03, 0x00, 0xC3, 0x50, 0x81, 0xE1, 0x00, 0xFF, 0x2F, 0x00};
    EXPECT_EQ(Build(list, false), want);
}

TEST(SmfWriter, TrackLengthCountsEveryByteBehindIt)
{
    // The song mixes what varies in size: a SysEx, port changes to 2 and back, and a gap of 997
    // ms, whose delta takes three bytes.
    EventList list{Note(0, 0), Sys(3, 2, testing::kGsReset), Note(1000, 0)};
    const Bytes file = Build(list, true);
    // The length is big-endian at offsets 18 to 21. The first byte is widened to unsigned before
    // the shift by 24, as it could otherwise reach the sign bit of an int.
    const std::uint32_t length = std::uint32_t{file[18]} << 24 | file[19] << 16 | file[20] << 8 | file[21];
    EXPECT_EQ(length, file.size() - 22);
}

struct VarLenCase {
    std::uint32_t value;
    Bytes want;
};

// Each byte carries seven bits, highest group first, and all but the last have the top bit set.
// The values lie on both sides of the steps from one to two and from two to three bytes, up to the
// four-byte maximum 0x0FFFFFFF.
TEST(SmfByteBuffer, AppendsVariableLengthQuantities)
{
    const VarLenCase cases[] = {{0, {0x00}},
                                {0x7F, {0x7F}},
                                {0x80, {0x81, 0x00}},
                                {28800, {0x81, 0xE1, 0x00}},
                                {0x3FFF, {0xFF, 0x7F}},
                                {0x4000, {0x81, 0x80, 0x00}},
                                {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}}};
    for (const VarLenCase& c : cases) {
        SCOPED_TRACE(c.value);
        SmfByteBuffer buffer;
        ASSERT_TRUE(SmfBufferInit(buffer));
        EXPECT_EQ(AppendVarLen(buffer, c.value), c.want.size());
        EXPECT_EQ(Bytes(buffer.data, buffer.data + buffer.length), c.want);
        SmfBufferFree(buffer);
    }
}

TEST(SmfByteBuffer, GrowsByHalfPlusPendingWhenTheWriteWouldReachCapacity)
{
    SmfByteBuffer buffer;
    ASSERT_TRUE(SmfBufferInit(buffer));
    EXPECT_EQ(buffer.capacity, 1024u);
    const Bytes block(1000, 0xAB);
    SmfBufferAppend(buffer, block.data(), 1000);
    EXPECT_EQ(buffer.capacity, 1024u);
    SmfBufferAppend(buffer, block.data(), 24);  // reaches 1024 exactly: grows
    // 1536 + 24 = 1560: half as much again, plus the size of the pending write.
    EXPECT_EQ(buffer.capacity, 1024u * 3 / 2 + 24);
    EXPECT_EQ(buffer.length, 1024u);
    // The last of the 24 new bytes arrived behind the first 1000.
    EXPECT_EQ(buffer.data[1023], 0xAB);
    SmfBufferFree(buffer);
}

// Gives each test an empty folder of its own under the system's temporary folder.
class SmfWriterFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name and the process id keep tests that run at the same time out of each
        // other's folders.
        folder_ =
            std::filesystem::temp_directory_path() / ("velmidi_split_" + std::string(info->name()) + "_" +
                                                      std::to_string(platform::CurrentProcessId()));
        // A file left by an earlier run with the same process id would turn an expected Written
        // into Exists.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::u16string Path(const char* name) const
    {
        const std::string text = (folder_ / name).string();
        // Widens char by char, which gives the right name as long as the path is ASCII; Read
        // narrows it back the same way.
        return std::u16string(text.begin(), text.end());
    }
    static Bytes Read(const std::u16string& path)
    {
        // Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as
        // empty.
        std::ifstream in(std::string(path.begin(), path.end()), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path folder_;
};

TEST_F(SmfWriterFiles, WritesTheBuiltFileWhole)
{
    EventList list{Note(0, 0), Sys(10, 0, testing::kXgOn), Note(2000, 0)};
    std::vector<SeqEvent*> pointers = list.Pointers();
    const std::u16string path = Path("new.mid");
    // The flag for port changes stands before the count here, the other way round from
    // BuildPortSmf.
    EXPECT_EQ(WritePortSmf(path.c_str(), pointers.data(), false, list.size()),
              platform::NewFileResult::Written);
    EXPECT_EQ(Read(path), Build(list, false));
}

TEST_F(SmfWriterFiles, LeavesAnExistingFileUntouched)
{
    const std::u16string path = Path("taken.mid");
    ASSERT_TRUE(testing::WriteBytes(std::string(path.begin(), path.end()), Bytes{'k', 'e', 'e', 'p'}));
    EventList list{Note(0, 0)};
    std::vector<SeqEvent*> pointers = list.Pointers();
    // The writer only creates new files; a taken name is reported as Exists, not as a general
    // failure.
    EXPECT_EQ(WritePortSmf(path.c_str(), pointers.data(), false, list.size()),
              platform::NewFileResult::Exists);
    EXPECT_EQ(Read(path), (Bytes{'k', 'e', 'e', 'p'}));
}

// Events that share a time, at 0 and at 1234 ms, also have to keep their order, since the
// comparison goes by index.
TEST_F(SmfWriterFiles, AWrittenFileLoadsBackWithTheSameEventsAtTheSameTimes)
{
    EventList list{Sys(0, 0, testing::kGsReset),
                   Short(0, 0, {0xC1, 0x30}),
                   Note(3, 0, 64, 90, 1),
                   Short(777, 0, {0xE1, 0x11, 0x50}),
                   Sys(1234, 0, testing::kMasterVolume),
                   Note(1234, 0, 67, 80, 2),
                   Short(30000, 0, {0x81, 64, 0}),
                   Short(45003, 0, {0x82, 67, 0})};
    std::vector<SeqEvent*> pointers = list.Pointers();
    const std::u16string path = Path("round.mid");
    ASSERT_EQ(WritePortSmf(path.c_str(), pointers.data(), false, list.size()),
              platform::NewFileResult::Written);
    const Bytes file = Read(path);

    sequence::SmfSequence sequence;
    ASSERT_TRUE(sequence.Load(file.data(), static_cast<std::uint32_t>(file.size())));
    ASSERT_TRUE(sequence.MergeTracks());
    // The tempo event and the tail of the written frame must not turn up as extra events.
    ASSERT_EQ(sequence.eventCount, list.size());
    for (std::int32_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        const SeqEvent& want = list.data()[i];
        const SeqEvent& got = sequence.events[i];
        EXPECT_EQ(got.kind, want.kind);
        EXPECT_EQ(testing::MessageBytes(got), testing::MessageBytes(want));
        // Ticks are whole, so 3 ms, exactly 57.6 ticks, cannot come back exactly; one millisecond
        // either way is allowed.
        EXPECT_LE(std::abs(got.timeMs - want.timeMs), 1);
    }
}

}  // namespace
}  // namespace velmidi::split
