// Event filling: short-message kinds, the SysEx table with device-id
// normalisation, block ownership, the VLQ reader and the track event parser.

#include <cstring>

#include <gtest/gtest.h>

#include "sequence/sequence.h"
#include "support/smf_builder.h"

namespace velmidi::sequence {
namespace {

using testing::Bytes;

// Checks how one event gets its kind, its payload and its ownership of a SysEx block, first
// through the fill methods alone and then through the parser that reads events from track bytes.
// Most tests run a table of named rows, each on its own event. SysEx bytes are classified, then
// kept in a heap block that belongs to the event until a refill, SetNone or Destroy releases it,
// so tests that store a block must end in one of these. The helper here copies such a block out so
// that it can be compared as a whole.
Bytes StoredBytes(const SeqEvent& e)
{
    // The pointer is dereferenced unchecked, so callers first assert a kind that owns a SysEx
    // block.
    return Bytes(e.sysEx->data, e.sysEx->data + e.sysEx->length);
}

// Packed fields are read by value: a reference to them would be misaligned.
std::uint32_t Message(const SeqEvent& e)
{
    return e.message;
}
// Hands back the bare pointer without following it, so unlike StoredBytes it also works on an
// event that holds no block.
const SysExBlock* Block(const SeqEvent& e)
{
    return e.sysEx;
}

// Builds the packed form SetShortMessage takes: status in bits 0 to 7, first data byte in bits 8
// to 15, second in bits 16 to 23. Pack(0x90, 0x3C, 0x01) gives 0x00013C90, and one-byte messages
// such as program change leave the third byte zero.
std::uint32_t Pack(std::uint8_t status, std::uint8_t d1, std::uint8_t d2 = 0)
{
    return status | (std::uint32_t{d1} << 8) | (std::uint32_t{d2} << 16);
}

// The kind depends on more than the status: velocity 0 turns a note on into a note off, and for
// status Bx the controller number picks the kind. The channel in the low four bits plays no part,
// which is why the rows vary it.
TEST(ShortMessage, KindsFollowStatusControllerAndVelocity)
{
    struct Case {
        const char* name;
        std::uint32_t message;
        EventKind kind;
    };
    // A data byte of 0x80 or more gives None even where the status and controller would match, as
    // the B0 07 80 row shows for volume. A status below 0x80 with valid data is still Channel,
    // while the all-zero message is None.
    const Case cases[] = {
        {"note on", Pack(0x90, 0x3C, 0x01), EventKind::NoteOn},
        {"note on velocity 0 is a note off", Pack(0x90, 0x3C, 0x00), EventKind::NoteOff},
        {"note off", Pack(0x85, 0x3C, 0x40), EventKind::NoteOff},
        {"volume", Pack(0xB0, 7, 100), EventKind::Volume},
        {"expression", Pack(0xB3, 11, 100), EventKind::Expression},
        {"bank select msb", Pack(0xB0, 0, 1), EventKind::BankSelect},
        {"bank select lsb", Pack(0xB0, 0x20, 5), EventKind::BankSelect},
        {"loop start", Pack(0xB0, 0x6F, 0), EventKind::LoopStart},
        {"other controller", Pack(0xB0, 0x40, 0x7F), EventKind::Channel},
        {"program change", Pack(0xC5, 3), EventKind::ProgramChange},
        {"channel pressure", Pack(0xD0, 0x40), EventKind::Channel},
        {"pitch bend", Pack(0xE0, 0x00, 0x40), EventKind::Channel},
        {"poly pressure", Pack(0xA0, 0x3C, 0x10), EventKind::Channel},
        {"status below 80", Pack(0x10, 0x01, 0x02), EventKind::Channel},
        {"data1 above 7F", Pack(0x90, 0x80, 0x40), EventKind::None},
        {"data2 above 7F", Pack(0xB0, 0x07, 0x80), EventKind::None},
        {"all zero", 0, EventKind::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeqEvent e{};
        e.SetShortMessage(c.message);
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(Message(e), c.message);  // kept whatever the kind
    }
}

// Calls the classifier directly, without the device-id step that SetSysEx adds, so bytes are
// compared as they stand.
TEST(SysExClassify, PatternTableInOrder)
{
    struct Case {
        const char* name;
        Bytes message;
        EventKind kind;
    };
    // Length counts as well as content: the GS master volume prefix is recognised in 11 bytes but
    // not in 12, and the universal one in 8 but not in 9. For the GS reset the checksum counts
    // too: 40 00 7F 00 sums to 191, 191 mod 128 is 63, and 128 - 63 is 0x41, so a message carrying
    // 0x42 falls back to plain SysEx.
    const Case cases[] = {
        {"SC text",
         {0xF0, 0x41, 0x10, 0x45, 0x12, 0x10, 0x00, 0x00, 0x41, 0x42, 0x00, 0xF7},
         EventKind::ScTextDisplay},
        {"XG text", {0xF0, 0x43, 0x10, 0x4C, 0x06, 0x00, 0x00, 0x41, 0xF7}, EventKind::XgTextDisplay},
        {"SC dots", {0xF0, 0x41, 0x10, 0x45, 0x12, 0x10, 0x01, 0x00, 0x00, 0xF7}, EventKind::ScDotDisplay},
        {"XG bitmap, six bytes", {0xF0, 0x43, 0x10, 0x4C, 0x07, 0x00}, EventKind::XgDotDisplay},
        {"GS reset", testing::GsResetMessage(), EventKind::GsReset},
        {"GS reset, wrong checksum",
         {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x42, 0xF7},
         EventKind::SysEx},
        {"GS single",
         {0xF0, 0x41, 0x10, 0x42, 0x12, 0x00, 0x00, 0x7F, 0x00, 0x01, 0xF7},
         EventKind::GsSingleMode},
        {"GS double",
         {0xF0, 0x41, 0x10, 0x42, 0x12, 0x00, 0x00, 0x7F, 0x01, 0x02, 0xF7},
         EventKind::GsDoubleMode},
        {"GS master volume",
         {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x04, 0x64, 0x58, 0xF7},
         EventKind::GsMasterVolume},
        {"GS master volume prefix in 12 bytes",
         {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x04, 0x64, 0x00, 0x58, 0xF7},
         EventKind::SysEx},
        {"GM on", testing::GmSystemOnMessage(), EventKind::GmSystemOn},
        {"GM2 on", {0xF0, 0x7E, 0x7F, 0x09, 0x03, 0xF7}, EventKind::Gm2SystemOn},
        {"GM on to device 10", {0xF0, 0x7E, 0x10, 0x09, 0x01, 0xF7}, EventKind::SysEx},
        {"XG on", testing::XgSystemOnMessage(), EventKind::XgSystemOn},
        {"XG master volume",
         {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x04, 0x40, 0xF7},
         EventKind::XgMasterVolume},
        {"universal master volume",
         {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x7F, 0xF7},
         EventKind::MasterVolume},
        {"universal master volume, 9 bytes",
         {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x7F, 0x00, 0xF7},
         EventKind::SysEx},
        {"GS part setting",
         {0xF0, 0x41, 0x10, 0x42, 0x12, 0x00, 0x01, 0x00, 0x00, 0xF7},
         EventKind::GsPartSetting},
        {"GS patch common",
         {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x01, 0x00, 0x00, 0x00, 0xF7},
         EventKind::GsPatchCommon},
        {"unknown", {0xF0, 0x00, 0xF7}, EventKind::SysEx},
        {"GS reset to device 11, compared literally", testing::GsResetMessage(0x11), EventKind::SysEx},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClassifySysEx(c.message.data(), static_cast<std::uint32_t>(c.message.size())), c.kind);
    }
    // No bytes at all is None, which keeps "no message" apart from an unrecognised message,
    // reported as SysEx.
    EXPECT_EQ(ClassifySysEx(nullptr, 0), EventKind::None);
}

// The counterpart of the last row in PatternTableInOrder: a GS reset to device 11 is unknown to
// ClassifySysEx but recognised here. The universal GM message gets no such treatment, so its
// device byte must still match.
TEST(SetSysEx, NormalisesRolandAndYamahaDeviceIdsButStoresThemUnchanged)
{
    struct Case {
        const char* name;
        Bytes message;
        EventKind kind;
    };
    const Case cases[] = {
        {"GS reset, device 10", testing::GsResetMessage(0x10), EventKind::GsReset},
        {"GS reset, device 11", testing::GsResetMessage(0x11), EventKind::GsReset},
        {"GS reset, device 7F", testing::GsResetMessage(0x7F), EventKind::GsReset},
        {"XG on, device 13", testing::XgSystemOnMessage(0x13), EventKind::XgSystemOn},
        {"GM on to device 10 stays unknown", {0xF0, 0x7E, 0x10, 0x09, 0x01, 0xF7}, EventKind::SysEx},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeqEvent e{};
        // The last argument is false because these bytes already start with F0.
        e.SetSysEx(c.message.data(), static_cast<std::uint32_t>(c.message.size()), false);
        ASSERT_EQ(e.kind, c.kind);
        // Comparing with the input, device byte included, shows that normalising affects the
        // classification only and never reaches the stored copy.
        EXPECT_EQ(StoredBytes(e), c.message);
        e.Destroy();
    }
}

// Covers the layout of the stored block, using a body without its F0, as it stands in a track
// behind the status and length.
TEST(SetSysEx, BuildsOneBlockWithZeroHeaderAndPrependedF0)
{
    const std::uint8_t body[] = {0x7E, 0x7F, 0x09, 0x01, 0xF7};
    SeqEvent e{};
    e.SetSysEx(body, sizeof body, true);
    ASSERT_EQ(e.kind, EventKind::GmSystemOn);
    const SysExBlock* b = Block(e);
    // The data must start right behind the header in the same allocation, so releasing the block
    // releases the bytes with it.
    EXPECT_EQ(b->data, reinterpret_cast<const std::uint8_t*>(b) + sizeof(SysExBlock));
    // Five body bytes plus the prepended F0.
    EXPECT_EQ(b->length, 6u);
    EXPECT_EQ(StoredBytes(e), testing::GmSystemOnMessage());
    SysExBlock zero{};
    // Compares the header from offset 12 to its end with a zeroed one. The data pointer and length
    // are not zero here, so they have to lie within the skipped first 12 bytes; a change to the
    // header layout means revisiting this offset.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const std::uint8_t*>(b) + 12,
                          reinterpret_cast<std::uint8_t*>(&zero) + 12, sizeof(SysExBlock) - 12),
              0);
    e.Destroy();
}

TEST(SeqEventOwnership, EveryFillReleasesTheOwnedBlock)
{
    // Under the sanitizers a lost or doubly freed block fails this test.
    const Bytes gs = testing::GsResetMessage();
    SeqEvent e{};
    e.SetSysEx(gs.data(), static_cast<std::uint32_t>(gs.size()), false);
    // Refills an event that already owns a block, so the first block has to be released before its
    // pointer is overwritten.
    e.SetSysEx(gs.data(), static_cast<std::uint32_t>(gs.size()), false);
    e.SetShortMessage(Pack(0x90, 60, 1));
    EXPECT_EQ(e.kind, EventKind::NoteOn);
    EXPECT_EQ(Message(e), Pack(0x90, 60, 1));
    e.SetSysEx(gs.data(), static_cast<std::uint32_t>(gs.size()), false);
    e.SetNone();
    EXPECT_EQ(e.kind, EventKind::None);
    EXPECT_EQ(Block(e), nullptr);
    e.SetSysEx(gs.data(), static_cast<std::uint32_t>(gs.size()), false);
    // Non-zero values outside the payload, so that the comparison below shows Destroy clearing the
    // whole event and not just its block.
    e.port = 3;
    e.timeMs = 5;
    e.Destroy();
    SeqEvent zero{};
    EXPECT_EQ(std::memcmp(&e, &zero, sizeof e), 0);
}

// ReadVarLen returns the number of bytes read, or 0 when the quantity does not end within the
// limit or within four bytes. Each byte adds seven bits: 81 00 is 1 * 128 + 0 = 128, and four
// bytes reach at most 28 bits, 0x0FFFFFFF.
TEST(ReadVarLen, LimitsAndFourByteBound)
{
    struct Case {
        const char* name;
        Bytes bytes;
        std::uint32_t limit;
        std::uint32_t result;
        std::uint32_t value;  // checked when result is not 0, or for the 4-byte overrun
    };
    const Case cases[] = {
        {"one byte", {0x40}, 1, 1, 0x40},
        {"two bytes", {0x81, 0x00}, 2, 2, 128},
        {"limit runs out", {0x81, 0x80}, 2, 0, 0},
        {"limit of one on a long quantity", {0x81, 0x00}, 1, 0, 0},
        {"largest", {0xFF, 0xFF, 0xFF, 0x7F}, 4, 4, 0x0FFFFFFF},
        {"fifth byte needed", {0x81, 0x81, 0x81, 0x81, 0x00}, 8, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A marker that no row expects, so a value left unwritten cannot pass for a result.
        std::uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(ReadVarLen(c.bytes.data(), &value, c.limit), c.result);
        // Of the failing rows only the five-byte one has its value checked, and it must be 0. What
        // the output holds after the limit runs out is left open.
        if (c.result != 0 || c.bytes.size() > 4) {
            EXPECT_EQ(value, c.value);
        }
    }
}

// The bytes start behind the delta time. The return value is how far the caller must advance, so
// it also matters for events that end up as None. A short status replaces the running status,
// while F0 and F7 events leave it as it was.
TEST(ParseTrackEvent, LengthsKindsAndRunningStatus)
{
    struct Case {
        const char* name;
        Bytes bytes;
        std::uint8_t runningIn;
        std::uint32_t used;
        EventKind kind;
        std::uint8_t runningOut;
        Bytes stored;  // SysEx bytes kept; empty for short and None events
    };
    const Bytes gm = testing::GmSystemOnMessage();
    // For a SysEx the count is status, length byte and body: F0 05 plus five bytes is 7, whether
    // the message is kept or dropped. When the length itself is unreadable, only the status byte
    // is consumed. Under C5 a single data byte is taken and the 3C behind it is left for the next
    // event.
    const Case cases[] = {
        {"note on with status", {0x90, 0x3C, 0x40}, 0, 3, EventKind::NoteOn, 0x90, {}},
        {"data byte under running status", {0x3C, 0x00}, 0x91, 2, EventKind::NoteOff, 0x91, {}},
        {"one data byte under C5", {0x05, 0x3C}, 0xC5, 1, EventKind::ProgramChange, 0xC5, {}},
        {"status replaces running status", {0xD2, 0x10}, 0x91, 2, EventKind::Channel, 0xD2, {}},
        {"F0 ending in F7",
         {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7},
         0x90,
         7,
         EventKind::GmSystemOn,
         0x90,
         gm},
        {"F0 not ending in F7 is skipped whole",
         {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0x00},
         0,
         7,
         EventKind::None,
         0,
         {}},
        {"F7 escape holding a whole message", testing::Escape(gm), 0x80, 8, EventKind::GmSystemOn, 0x80, gm},
        {"F7 escape without F0", {0xF7, 0x02, 0x01, 0xF7}, 0, 4, EventKind::None, 0, {}},
        {"SysEx of length 0", {0xF0, 0x00}, 0, 2, EventKind::None, 0, {}},
        {"SysEx length needing a fifth byte",
         {0xF0, 0x81, 0x81, 0x81, 0x81, 0x00},
         0,
         1,
         EventKind::None,
         0,
         {}},
        {"split SysEx packet", {0xF0, 0x03, 0x43, 0x10, 0x4C}, 0, 5, EventKind::None, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeqEvent e{};
        // Starts from a valid note on, so the None rows prove that the parser clears an old
        // payload instead of merely leaving an empty one.
        e.SetShortMessage(Pack(0x90, 1, 1));
        std::uint8_t running = c.runningIn;
        EXPECT_EQ(ParseTrackEvent(c.bytes.data(), &e, &running), c.used);
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(running, c.runningOut);
        if (!c.stored.empty()) {
            ASSERT_TRUE(OwnsSysEx(e.kind));
            EXPECT_EQ(StoredBytes(e), c.stored);
        } else if (e.kind == EventKind::None) {
            EXPECT_EQ(Block(e), nullptr);  // the whole payload is clear
        }
        e.Destroy();
    }
}

// The body 01 02 does not end in F7, so the message is dropped, yet the event held a block before
// the call. No Destroy follows, because the parser must already have released that block.
TEST(ParseTrackEvent, RejectedSysExReleasesAnEarlierBlock)
{
    const Bytes gs = testing::GsResetMessage();
    SeqEvent e{};
    e.SetSysEx(gs.data(), static_cast<std::uint32_t>(gs.size()), false);
    const std::uint8_t broken[] = {0xF0, 0x02, 0x01, 0x02};
    std::uint8_t running = 0;
    EXPECT_EQ(ParseTrackEvent(broken, &e, &running), 4u);
    EXPECT_EQ(e.kind, EventKind::None);
    EXPECT_EQ(Message(e), 0u);
}

}  // namespace
}  // namespace velmidi::sequence
