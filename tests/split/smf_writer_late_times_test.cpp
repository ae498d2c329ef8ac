// The per-port writer on songs whose times lie beyond 2^32 ticks (62 hours),
// as a damaged or hostile file's tempo map can give: the file is still built,
// and the carry keeps collecting fractions of a tick only.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "split/event_list.h"
#include "split/split.h"

namespace velmidi::split {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t ReadQuantity(const Bytes& file, std::size_t& pos)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4 && pos < file.size(); ++i) {
        const std::uint8_t b = file[pos++];
        value = value << 7 | (b & 0x7F);
        if ((b & 0x80) == 0) break;
    }
    return value;
}

// The deltas of a track that holds note messages only (3 bytes each).
std::vector<std::uint32_t> NoteDeltas(const Bytes& file, int notes)
{
    std::vector<std::uint32_t> deltas;
    std::size_t pos = 29;
    for (int i = 0; i < notes && pos < file.size(); ++i) {
        deltas.push_back(ReadQuantity(file, pos));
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
        const std::vector<std::uint32_t> deltas = NoteDeltas(file, 4);
        ASSERT_EQ(deltas.size(), 4u);
        EXPECT_EQ((std::vector<std::uint32_t>{deltas[1], deltas[2], deltas[3]}),
                  (std::vector<std::uint32_t>{19, 19, 20}));
        ASSERT_GE(file.size(), 6u);
        EXPECT_EQ(Bytes(file.end() - 6, file.end()), (Bytes{0x81, 0xE1, 0x00, 0xFF, 0x2F, 0x00}));
    }
}

}  // namespace
}  // namespace velmidi::split
