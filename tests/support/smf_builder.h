#pragma once
// Builds Standard MIDI File bytes for tests, so that every fixture shows its
// case in the test itself:
//
//   Bytes smf = SmfBuilder(1, 96)
//                   .Track({Delta(0), Tempo(500000), Delta(0), EndOfTrack()})
//                   .Track({Delta(0), NoteOn(0, 60, 100), Delta(96), NoteOff(0, 60), Delta(0), EndOfTrack()})
//                   .Build();
//
// Track pieces are plain byte strings laid end to end; nothing is added or
// checked, so running status (Data) and broken events (Raw) are written as
// they are given.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace velmidi::testing {

using Bytes = std::vector<std::uint8_t>;

// ---- track pieces ---------------------------------------------------------------
Bytes Vlq(std::uint32_t value);    // standard MIDI variable-length quantity
Bytes Delta(std::uint32_t ticks);  // a delta time (same as Vlq)
Bytes Raw(std::initializer_list<std::uint8_t> bytes);
Bytes Data(std::uint8_t data1);  // data bytes under running status
Bytes Data(std::uint8_t data1, std::uint8_t data2);

// Channel messages with their status byte; channel 0-15.
Bytes NoteOn(std::uint8_t channel, std::uint8_t key, std::uint8_t velocity);
Bytes NoteOff(std::uint8_t channel, std::uint8_t key, std::uint8_t velocity = 0);
Bytes Control(std::uint8_t channel, std::uint8_t controller, std::uint8_t value);
Bytes Program(std::uint8_t channel, std::uint8_t program);
Bytes PitchBend(std::uint8_t channel, std::uint16_t value14);

// Meta events (FF type length data).
Bytes Meta(std::uint8_t type, const Bytes& data);
Bytes Tempo(std::uint32_t microsecondsPerQuarter);     // FF 51 03
Bytes Port(std::uint8_t port);                         // FF 21 01
Bytes Text(std::uint8_t type, std::string_view text);  // FF 01-0F
Bytes EndOfTrack();                                    // FF 2F 00

// SysEx events. SysEx takes the whole message starting F0 and writes
// F0 <length> <the rest>; Escape writes F7 <length> <data> with data as given.
Bytes SysEx(const Bytes& message);
Bytes Escape(const Bytes& data);

// Well-known whole SysEx messages (F0 ... F7), device id 10 unless given.
Bytes GmSystemOnMessage();
Bytes GsResetMessage(std::uint8_t deviceId = 0x10);
Bytes XgSystemOnMessage(std::uint8_t deviceId = 0x10);

Bytes Concat(std::initializer_list<Bytes> pieces);

// ---- files --------------------------------------------------------------------------
class SmfBuilder {
public:
    SmfBuilder(std::uint16_t format, std::uint16_t division);

    // A track chunk around the pieces, its length counted.
    SmfBuilder& Track(std::initializer_list<Bytes> pieces);
    SmfBuilder& Track(const Bytes& data);
    // A chunk with any tag and, when given, a length that differs from the data.
    SmfBuilder& Chunk(std::string_view tag, const Bytes& data);
    SmfBuilder& Chunk(std::string_view tag, const Bytes& data, std::uint32_t declaredLength);
    SmfBuilder& RawBytes(const Bytes& bytes);  // anything between chunks
    // Header overrides; by default the track count is the number of Track calls
    // and the header length 6.
    SmfBuilder& TrackCount(std::uint16_t count);
    SmfBuilder& HeaderLength(std::uint32_t length);  // the header is padded with zeros past 6

    Bytes Build() const;

private:
    std::uint16_t format_;
    std::uint16_t division_;
    int trackCount_ = -1;
    std::uint32_t headerLength_ = 6;
    int tracksAdded_ = 0;
    Bytes body_;
};

// "RIFF" <size> <form> "data" <size> <smf>, as RMID files are laid out.
Bytes WrapRiff(const Bytes& smf, std::string_view form = "RMID");
// 128 bytes of fill in front of the SMF, as MacBinary-wrapped files have.
Bytes WrapHeader128(const Bytes& smf, std::uint8_t fill = 0);

// Writes the bytes to path, replacing a file there; false when that fails.
bool WriteBytes(const std::filesystem::path& path, const Bytes& bytes);

}  // namespace velmidi::testing
