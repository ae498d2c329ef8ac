// The per-port writer on long songs: gaps wider than one variable-length
// quantity, and times beyond 2^32 ticks (62 hours) as a damaged or hostile
// file's tempo map can give, where the carry must keep collecting fractions of
// a tick only.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "split/event_list.h"
#include "split/split.h"
#include "split/written_smf.h"

namespace velmidi::split {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The ticks from one note to the next in a track of note messages (3 bytes
// each), with any 3-byte meta events between them counted in.
std::vector<std::uint64_t> NoteDeltas(const Bytes& file, int notes)
{
    std::vector<std::uint64_t> deltas;
    std::size_t pos = 29;
    std::uint64_t ticks = 0;
    while (static_cast<int>(deltas.size()) < notes && pos < file.size()) {
        ticks += testing::ReadVlq(file, pos);
        if (pos < file.size() && file[pos] != 0xFF) {
            deltas.push_back(ticks);
            ticks = 0;
        }
        pos += 3;
    }
    return deltas;
}

TEST(SmfWriterLateTimes, EventsPastTwoToThe32TicksKeepTheirMillisecondSteps)
{
    struct Case {
        const char* name;
        std::int32_t firstMs;
    };
    const Case cases[] = {
        {"past 2^32 ticks", 300000000},
        // Read as unsigned, these lie just below 2^32 ms: nineteen times 2^32 ticks.
        {"near the top of the unsigned range", static_cast<std::int32_t>(4294967000u)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::EventList list{testing::Note(c.firstMs, 0), testing::Note(c.firstMs + 1, 0),
                                testing::Note(c.firstMs + 2, 0), testing::Note(c.firstMs + 3, 0)};
        std::vector<sequence::SeqEvent*> pointers = list.Pointers();
        SmfByteBuffer buffer;
        ASSERT_TRUE(BuildPortSmf(pointers.data(), list.size(), false, buffer));
        const Bytes file(buffer.data, buffer.data + buffer.length);
        SmfBufferFree(buffer);

        // Whole-millisecond starts are whole ticks, so the steps are the same
        // 19.2-tick carry pattern as at the start of a song.
        const std::vector<std::uint64_t> deltas = NoteDeltas(file, 4);
        ASSERT_EQ(deltas.size(), 4u);
        // The file's tick counter is 32 bits: the first note stands at the low 32 bits.
        const double x = static_cast<double>(static_cast<std::uint32_t>(c.firstMs)) * 19.2;
        EXPECT_EQ(deltas[0], static_cast<std::uint64_t>(x) & 0xFFFFFFFFu);
        EXPECT_EQ((std::vector<std::uint64_t>{deltas[1], deltas[2], deltas[3]}),
                  (std::vector<std::uint64_t>{19, 19, 20}));
        ASSERT_GE(file.size(), 6u);
        EXPECT_EQ(Bytes(file.end() - 6, file.end()), (Bytes{0x81, 0xE1, 0x00, 0xFF, 0x2F, 0x00}));
    }
}

// One port of a long split song may be silent for hours while the others
// play on; its next event must still come at its own time.
TEST(SmfWriterLateTimes, AGapBeyondOneQuantityIsBridgedByEmptyTextEvents)
{
    struct Case {
        const char* name;
        std::int32_t secondMs;
        int fillers;
    };
    const Case cases[] = {
        {"just under four hours: one quantity", 13981013, 0},  // 268435449.6 ticks
        {"five hours", 18000000, 1},                           // 345600000 ticks
        {"nine hours", 32400000, 2},                           // 622080000 ticks
        {"forty hours: more than 2^31 ticks", 144000000, 10},  // 2764800000 ticks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::EventList list{testing::Note(0, 0), testing::Note(c.secondMs, 0)};
        std::vector<sequence::SeqEvent*> pointers = list.Pointers();
        SmfByteBuffer buffer;
        ASSERT_TRUE(BuildPortSmf(pointers.data(), list.size(), false, buffer));
        const Bytes file(buffer.data, buffer.data + buffer.length);
        SmfBufferFree(buffer);

        std::size_t pos = 29;
        EXPECT_EQ(testing::ReadVlq(file, pos), 0u);
        pos += 3;
        std::uint64_t ticks = 0;
        for (int i = 0; i < c.fillers; ++i) {
            ticks += testing::ReadVlq(file, pos);
            ASSERT_LE(pos + 3, file.size());
            EXPECT_EQ(Bytes(file.begin() + static_cast<long>(pos), file.begin() + static_cast<long>(pos) + 3),
                      (Bytes{0xFF, 0x01, 0x00}));
            pos += 3;
        }
        ticks += testing::ReadVlq(file, pos);
        ASSERT_LE(pos + 3, file.size());
        EXPECT_EQ(file[pos], 0x90);
        const auto wantTicks =
            static_cast<std::uint64_t>(static_cast<double>(static_cast<std::uint32_t>(c.secondMs)) * 19.2);
        EXPECT_EQ(ticks, wantTicks);
        EXPECT_EQ(pos + 3 + 6, file.size());  // the tail follows at once
    }
}

}  // namespace
}  // namespace velmidi::split
