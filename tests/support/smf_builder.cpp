// Byte builders for SMF test fixtures; big-endian chunk fields, MIDI VLQs.

#include "support/smf_builder.h"

#include <algorithm>
#include <fstream>

namespace velmidi::testing {
namespace {

// Builds Standard MIDI File bytes from the inside out: free functions return single track pieces,
// Concat lays them end to end, and SmfBuilder wraps them in chunks that collect in body_. Build
// puts the header in front last, because the track count is known only once the tracks are in.
// WrapRiff, WrapHeader128 and WriteBytes then take the finished bytes.
void AppendBE32(Bytes& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// RIFF sizes are little-endian, unlike the chunk fields of the MIDI file inside.
void AppendLE32(Bytes& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void AppendBE16(Bytes& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// A tag takes exactly four bytes: a shorter one is padded with spaces, a longer one cut.
void AppendTag(Bytes& out, std::string_view tag)
{
    for (std::size_t i = 0; i < 4; ++i)
        out.push_back(i < tag.size() ? static_cast<std::uint8_t>(tag[i]) : ' ');
}

void Append(Bytes& out, const Bytes& more)
{
    out.insert(out.end(), more.begin(), more.end());
}

// The mask keeps a channel above 15 from changing the message type: 17 is written as channel 1.
std::uint8_t Status(std::uint8_t high, std::uint8_t channel)
{
    return static_cast<std::uint8_t>(high | (channel & 0x0F));
}

}  // namespace

Bytes Vlq(std::uint32_t value)
{
    Bytes groups{static_cast<std::uint8_t>(value & 0x7F)};
    // Seven bits at a time go in front, with the top bit set on all but the last byte: 480 leaves
    // 60, then 3 gives 83, so the result is 83 60 in hex. Zero skips the loop and stays one 00
    // byte.
    for (value >>= 7; value != 0; value >>= 7) {
        groups.insert(groups.begin(), static_cast<std::uint8_t>(0x80 | (value & 0x7F)));
    }
    return groups;
}

Bytes Delta(std::uint32_t ticks)
{
    return Vlq(ticks);
}
Bytes Raw(std::initializer_list<std::uint8_t> bytes)
{
    return Bytes(bytes);
}
Bytes Data(std::uint8_t data1)
{
    return {data1};
}
Bytes Data(std::uint8_t data1, std::uint8_t data2)
{
    return {data1, data2};
}

Bytes NoteOn(std::uint8_t channel, std::uint8_t key, std::uint8_t velocity)
{
    return {Status(0x90, channel), key, velocity};
}

Bytes NoteOff(std::uint8_t channel, std::uint8_t key, std::uint8_t velocity)
{
    return {Status(0x80, channel), key, velocity};
}

Bytes Control(std::uint8_t channel, std::uint8_t controller, std::uint8_t value)
{
    return {Status(0xB0, channel), controller, value};
}

Bytes Program(std::uint8_t channel, std::uint8_t program)
{
    return {Status(0xC0, channel), program};
}

Bytes PitchBend(std::uint8_t channel, std::uint16_t value14)
{
    // The low seven bits go first: the centre value 8192 becomes 00 40 in hex. Bits above the
    // fourteenth are dropped.
    return {Status(0xE0, channel), static_cast<std::uint8_t>(value14 & 0x7F),
            static_cast<std::uint8_t>((value14 >> 7) & 0x7F)};
}

Bytes Meta(std::uint8_t type, const Bytes& data)
{
    Bytes out{0xFF, type};
    Append(out, Vlq(static_cast<std::uint32_t>(data.size())));
    Append(out, data);
    return out;
}

Bytes Tempo(std::uint32_t microsecondsPerQuarter)
{
    // The tempo is a 24-bit big-endian number, so 500000 is written as 07 A1 20 in hex and higher
    // bits are lost.
    return Meta(0x51, {static_cast<std::uint8_t>(microsecondsPerQuarter >> 16),
                       static_cast<std::uint8_t>(microsecondsPerQuarter >> 8),
                       static_cast<std::uint8_t>(microsecondsPerQuarter)});
}

Bytes Port(std::uint8_t port)
{
    return Meta(0x21, {port});
}
Bytes Text(std::uint8_t type, std::string_view text)
{
    return Meta(type, Bytes(text.begin(), text.end()));
}
Bytes EndOfTrack()
{
    return {0xFF, 0x2F, 0x00};
}

Bytes SysEx(const Bytes& message)
{
    // The F0 is the event's own status byte; the length covers what follows it.
    std::size_t skip = (!message.empty() && message[0] == 0xF0) ? 1 : 0;
    Bytes out{0xF0};
    // The length leaves out a leading F0 but counts the closing F7: the six-byte GM System On is
    // written as F0 05 7E 7F 09 01 F7.
    Append(out, Vlq(static_cast<std::uint32_t>(message.size() - skip)));
    out.insert(out.end(), message.begin() + static_cast<std::ptrdiff_t>(skip), message.end());
    return out;
}

Bytes Escape(const Bytes& data)
{
    Bytes out{0xF7};
    Append(out, Vlq(static_cast<std::uint32_t>(data.size())));
    Append(out, data);
    return out;
}

Bytes GmSystemOnMessage()
{
    return {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
}

Bytes GsResetMessage(std::uint8_t deviceId)
{
    // The 41 before F7 is the checksum of 40 00 7F 00: they add up to BF, whose low seven bits are
    // 3F, and 80 - 3F = 41, all in hex. deviceId is outside the sum, so it can change freely.
    return {0xF0, 0x41, deviceId, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
}

Bytes XgSystemOnMessage(std::uint8_t deviceId)
{
    return {0xF0, 0x43, deviceId, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
}

Bytes Concat(std::initializer_list<Bytes> pieces)
{
    Bytes out;
    for (const Bytes& p : pieces) Append(out, p);
    return out;
}

SmfBuilder::SmfBuilder(std::uint16_t format, std::uint16_t division) : format_(format), division_(division) {}

SmfBuilder& SmfBuilder::Track(std::initializer_list<Bytes> pieces)
{
    return Track(Concat(pieces));
}

SmfBuilder& SmfBuilder::Track(const Bytes& data)
{
    // Only Track counts; an MTrk chunk added through Chunk or RawBytes leaves the header's default
    // count alone.
    ++tracksAdded_;
    return Chunk("MTrk", data);
}

SmfBuilder& SmfBuilder::Chunk(std::string_view tag, const Bytes& data)
{
    return Chunk(tag, data, static_cast<std::uint32_t>(data.size()));
}

SmfBuilder& SmfBuilder::Chunk(std::string_view tag, const Bytes& data, std::uint32_t declaredLength)
{
    AppendTag(body_, tag);
    // The declared length is written as given while the data always goes in whole, so a test can
    // make a chunk that claims too much or too little.
    AppendBE32(body_, declaredLength);
    Append(body_, data);
    return *this;
}

SmfBuilder& SmfBuilder::RawBytes(const Bytes& bytes)
{
    Append(body_, bytes);
    return *this;
}

SmfBuilder& SmfBuilder::TrackCount(std::uint16_t count)
{
    trackCount_ = count;
    return *this;
}

SmfBuilder& SmfBuilder::HeaderLength(std::uint32_t length)
{
    headerLength_ = length;
    return *this;
}

Bytes SmfBuilder::Build() const
{
    Bytes out;
    AppendTag(out, "MThd");
    AppendBE32(out, headerLength_);
    AppendBE16(out, format_);
    // -1 stands for no override, so a test can also force a count of 0.
    AppendBE16(out, static_cast<std::uint16_t>(trackCount_ >= 0 ? trackCount_ : tracksAdded_));
    AppendBE16(out, division_);
    // A length of 10 adds four zero bytes. One below 6 changes only the length field; the three
    // header values are still written in full.
    if (headerLength_ > 6) out.resize(out.size() + (headerLength_ - 6), 0);
    Append(out, body_);
    return out;
}

Bytes WrapRiff(const Bytes& smf, std::string_view form)
{
    Bytes out;
    AppendTag(out, "RIFF");
    // The outer size also covers the form, the data tag and the inner size, four bytes each: a
    // 100-byte song gives 112 here and 100 below.
    AppendLE32(out, static_cast<std::uint32_t>(smf.size() + 12));
    AppendTag(out, form);
    AppendTag(out, "data");
    AppendLE32(out, static_cast<std::uint32_t>(smf.size()));
    Append(out, smf);
    return out;
}

Bytes WrapHeader128(const Bytes& smf, std::uint8_t fill)
{
    Bytes out(128 + smf.size(), fill);
    std::copy(smf.begin(), smf.end(), out.begin() + 128);
    return out;
}

bool WriteBytes(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer first, so a write that fails only then still shows in the result.
    file.close();
    return static_cast<bool>(file);
}

}  // namespace velmidi::testing
