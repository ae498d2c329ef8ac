// Load: container detection, header refusals, track location and the
// pre-scan that cuts a damaged track before its first unreadable event.

#include <gtest/gtest.h>

#include "sequence/sequence.h"
#include "support/smf_builder.h"

namespace velmidi::sequence {
namespace {

using namespace velmidi::testing;

// Runs Load on files built in memory and checks what it leaves in the sequence. Load finds the SMF
// inside its container, validates the header, locates the track chunks, then scans each track to
// count events, collect tempos and shorten the track at the first event it cannot read. The
// sequence points into the caller's bytes and does not copy them, so a buffer must outlive any use
// of its track or file pointers.
bool LoadBytes(SmfSequence& seq, const Bytes& bytes)
{
    return seq.Load(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// The smallest ordinary song used here: 14 header bytes, 8 chunk header bytes and a 12-byte track,
// 34 in all. The scan counts 2 events in it, as the end of track is not counted.
Bytes OneNoteSmf()
{
    return SmfBuilder(0, 96)
        .Track({Delta(0), NoteOn(0, 60, 100), Delta(96), NoteOff(0, 60), Delta(0), EndOfTrack()})
        .Build();
}

// Declares tracks without writing a chunk for them, and takes 8 + headerLength bytes.
Bytes SmfHeaderOnly(std::uint16_t format, std::uint16_t tracks, std::uint16_t division,
                    std::uint32_t headerLength)
{
    return SmfBuilder(format, division).TrackCount(tracks).HeaderLength(headerLength).Build();
}

// Each row is refused on a new sequence, which must keep its initial values. Most rows damage one
// thing in an otherwise loadable file, so the refusal can be put down to that.
TEST(SmfLoad, RefusesAndLeavesTheSequenceUnchanged)
{
    const Bytes whole = OneNoteSmf();
    Bytes riffMids = WrapRiff(whole, "MIDS");
    Bytes rcm = OneNoteSmf();
    // Only the tag changes; the rest is still the song that loads elsewhere in these tests.
    rcm[0] = 'R', rcm[1] = 'C', rcm[2] = 'M', rcm[3] = '-';
    Bytes come = OneNoteSmf();
    come[0] = 'C', come[1] = 'O', come[2] = 'M', come[3] = 'E';
    Bytes noTag = OneNoteSmf();
    noTag[0] = 'X';
    Bytes wrappedShort = WrapHeader128(SmfHeaderOnly(0, 1, 96, 6));  // 142 bytes, but see below
    // The wrapped header would end at 128 + 14 = 142, so the tag is present but the last three
    // header bytes are gone.
    wrappedShort.resize(139);
    // The header takes 8 + 16 = 24 bytes, exactly the buffer size, so nothing can follow it. The
    // same size with header length 6 loads, as FindsTheSmfInsideItsContainer shows.
    Bytes header24 = SmfHeaderOnly(0, 1, 96, 16);
    header24.resize(24);
    Bytes riffCut = WrapRiff(OneNoteSmf());
    riffCut.resize(30);  // "MThd" at 20, header cut short
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // The first row is one byte short of the 24-byte file that FindsTheSmfInsideItsContainer
    // loads.
    const Case cases[] = {
        {"23 bytes", Bytes(whole.begin(), whole.begin() + 23)},
        {"RIFF of form MIDS", riffMids},
        {"RCM-", rcm},
        {"COME", come},
        {"no MThd anywhere", noTag},
        {"MThd at 128 in a 139-byte buffer", wrappedShort},
        {"RIFF whose SMF header is cut", riffCut},
        {"format 3", SmfBuilder(3, 96).Track({Delta(0), EndOfTrack()}).Build()},
        {"no tracks", SmfBuilder(1, 96).TrackCount(0).Track({Delta(0), EndOfTrack()}).Build()},
        {"division 0", SmfBuilder(0, 0).Track({Delta(0), EndOfTrack()}).Build()},
        {"header length reaching the end", header24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmfSequence seq;
        EXPECT_FALSE(LoadBytes(seq, c.bytes));
        EXPECT_EQ(seq.tracks, nullptr);
        // Holds for the format 3 row too, so the format may not be stored before it has been
        // accepted.
        EXPECT_EQ(seq.format, 0xFF);
        EXPECT_EQ(seq.tempoCount, 1);
    }
    SmfSequence seq;
    EXPECT_FALSE(seq.Load(nullptr, 100));
}

TEST(SmfLoad, FindsTheSmfInsideItsContainer)
{
    Bytes header24 = SmfHeaderOnly(0, 1, 96, 6);
    // Ten zero bytes behind the header contain no track chunk.
    header24.resize(24, 0);
    struct Case {
        const char* name;
        Bytes bytes;
        std::uint32_t smfOffset;
    };
    const Case cases[] = {
        {"bare", OneNoteSmf(), 0},
        {"RIFF RMID", WrapRiff(OneNoteSmf()), 20},
        {"RIFF of another form", WrapRiff(OneNoteSmf(), "ABCD"), 20},
        {"128-byte header", WrapHeader128(OneNoteSmf(), 0x55), 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmfSequence seq;
        ASSERT_TRUE(LoadBytes(seq, c.bytes));
        ASSERT_EQ(seq.trackCount, 1);
        // Skips the container, the 14-byte SMF header and the 8-byte chunk header. For the RIFF
        // rows that is 20 + 14 + 8 = 42 bytes into the caller's buffer.
        EXPECT_EQ(seq.tracks[0].data, c.bytes.data() + c.smfOffset + 14 + 8);
        EXPECT_EQ(seq.tracks[0].length, 12u);
        EXPECT_EQ(seq.scannedEvents, 2);
        // The file pointer and size cover the whole buffer, container included, unlike the track
        // pointer.
        EXPECT_EQ(seq.fileData, c.bytes.data());
        EXPECT_EQ(seq.fileSize, c.bytes.size());
        EXPECT_EQ(seq.format, 0);
    }
    SmfSequence seq;
    ASSERT_TRUE(LoadBytes(seq, header24));  // 24 bytes, header length 6: one empty track
    EXPECT_EQ(seq.trackCount, 1);
    EXPECT_EQ(seq.tracks[0].length, 0u);
    EXPECT_EQ(seq.tracks[0].port, 0xFF);
}

TEST(SmfLoad, HeaderFieldsAndSmpteDivisionTakenAsTicks)
{
    SmfSequence seq;
    // The buffer is a temporary that is gone after this statement, so the checks below read plain
    // values only and follow no track or file pointer.
    ASSERT_TRUE(LoadBytes(seq, SmfBuilder(2, 0xE250).Track({Delta(0), EndOfTrack()}).Build()));
    EXPECT_EQ(seq.format, 2);
    EXPECT_EQ(seq.division, 57936);
    // Elapsed time in the tempo map is ticks times microseconds per quarter, so dividing by the
    // division and by 1000 gives milliseconds. At division 480, 480 ticks at 600000 make
    // 288000000, and 288000000 / (480 * 1000) is 600 ms.
    EXPECT_DOUBLE_EQ(seq.timeScale, 1.0 / (57936 * 1000.0));
}

TEST(SmfLoad, TrackSearchSkipsLongHeadersAndForeignChunks)
{
    // With header length 10 the search starts at 18, behind the padded header.
    Bytes longHeader = SmfBuilder(0, 96).HeaderLength(10).Track({Delta(0), NoteOn(0, 60, 1)}).Build();
    SmfSequence a;
    ASSERT_TRUE(LoadBytes(a, longHeader));
    // The chunk starts at 8 + 10 = 18 and its data 8 bytes later.
    EXPECT_EQ(a.tracks[0].data, longHeader.data() + 26);

    // The foreign chunk ends in "MT", a false start of the tag, and two stray bytes follow that no
    // chunk length covers. Stepping by chunk lengths alone would therefore miss the second track.
    Bytes foreign = SmfBuilder(1, 96)
                        .TrackCount(2)
                        .Track({Delta(0), NoteOn(0, 60, 1)})
                        .Chunk("XFIH", {1, 2, 3, 4, 'M', 'T'})
                        .RawBytes({0, 0})
                        .Track({Delta(0), NoteOn(1, 62, 1), Delta(0), NoteOn(1, 64, 1)})
                        .Build();
    SmfSequence b;
    ASSERT_TRUE(LoadBytes(b, foreign));
    EXPECT_EQ(b.tracks[0].length, 4u);
    EXPECT_EQ(b.tracks[1].length, 8u);
    EXPECT_EQ(b.scannedEvents, 3);
}

// The header's count decides how many tracks there are, and one without a chunk stays empty with
// null data instead of failing the load.
TEST(SmfLoad, MissingAndOverlongTrackChunksLeaveEmptyTracks)
{
    Bytes twoOfThree = SmfBuilder(1, 96)
                           .TrackCount(3)
                           .Track({Delta(0), NoteOn(0, 60, 1)})
                           .Track({Delta(0), NoteOn(1, 60, 1)})
                           .Build();
    SmfSequence a;
    ASSERT_TRUE(LoadBytes(a, twoOfThree));
    EXPECT_EQ(a.tracks[1].length, 4u);
    EXPECT_EQ(a.tracks[2].length, 0u);
    EXPECT_EQ(a.tracks[2].data, nullptr);

    // The first chunk claims 1000 bytes: clipped to the file, and nothing is searched behind it.
    Bytes overlong = SmfBuilder(1, 96)
                         .TrackCount(2)
                         .Chunk("MTrk", Concat({Delta(0), NoteOn(0, 60, 1), Delta(0), EndOfTrack()}), 1000)
                         .Track({Delta(0), NoteOn(1, 60, 1)})
                         .Build();
    SmfSequence b;
    ASSERT_TRUE(LoadBytes(b, overlong));
    EXPECT_EQ(b.tracks[0].length, 4u);  // its end of track is followed by the next chunk's bytes
    EXPECT_EQ(b.tracks[1].length, 0u);
}

// Length is what remains readable, measured up to the delta of the event that stopped the scan.
// The event count is separate and can include an event whose bytes were cut.
TEST(SmfPreScan, CutsTheTrackBeforeItsFirstUnreadableEvent)
{
    const Bytes twoNotes =
        Concat({Delta(0), NoteOn(0, 0x3C, 0x40), Delta(0x60), NoteOff(0, 0x3C), Delta(0), EndOfTrack()});
    struct Case {
        const char* name;
        Bytes track;
        std::uint32_t length;
        std::int32_t events;
    };
    // The truncated note and the overlong SysEx are counted although the track ends before them,
    // at 4 and 0. In the text row the lengths are 6 + 7 + 8 = 21, but only the lyric and cue point
    // count, giving 2. An end of track is kept only as the last thing in the chunk; with junk
    // behind it, the cut falls at 8, before its delta.
    const Case cases[] = {
        {"whole track", twoNotes, 12, 2},
        {"junk after end of track cuts at its delta", Concat({twoNotes, Raw({0x12, 0x34})}), 8, 2},
        {"data byte without running status", Concat({Delta(0), Data(0x3C, 0x40)}), 0, 0},
        {"running status carries on", Concat({Delta(0), NoteOn(0, 60, 1), Delta(0), Data(62, 1)}), 7, 2},
        {"tempo of length 4", Concat({Delta(0), NoteOn(0, 60, 1), Delta(0), Meta(0x51, {1, 2, 3, 4})}), 4, 1},
        {"port of length 2", Concat({Delta(0), NoteOn(0, 60, 1), Delta(0), Meta(0x21, {1, 2})}), 4, 1},
        {"system common byte", Concat({Delta(0), NoteOn(0, 60, 1), Delta(0), Raw({0xF2, 0, 0})}), 4, 1},
        {"delta with no event behind it", Concat({Delta(0), NoteOn(0, 60, 1), Delta(5)}), 4, 1},
        {"five-byte delta",
         Concat({Delta(0), NoteOn(0, 60, 1), Raw({0x81, 0x81, 0x81, 0x81, 0x00, 0x90, 1, 1})}), 4, 1},
        {"incomplete note still counts", Concat({Delta(0), NoteOn(0, 60, 1), Delta(0), Raw({0x90, 60})}), 4,
         2},
        {"SysEx longer than the track counts but is cut", Concat({Delta(0), Raw({0xF0, 0x10, 0x41})}), 0, 1},
        {"SysEx status as the last byte", Concat({Delta(0), NoteOn(0, 60, 1), Delta(0), Raw({0xF0})}), 4, 1},
        {"lyric and cue point count",
         Concat({Delta(0), Text(0x05, "la"), Delta(0), Text(0x07, "cue"), Delta(0), Text(0x01, "text")}), 21,
         2},
        {"meta without its length", Concat({Delta(0), NoteOn(0, 60, 1), Delta(0), Raw({0xFF, 0x01})}), 4, 1},
        {"end of track ends the scan", Concat({Delta(0), EndOfTrack()}), 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The builder writes the true chunk length, so any shortening comes from the events
        // themselves.
        Bytes smf = SmfBuilder(0, 96).Track(c.track).Build();
        SmfSequence seq;
        ASSERT_TRUE(LoadBytes(seq, smf));
        EXPECT_EQ(seq.tracks[0].length, c.length);
        EXPECT_EQ(seq.scannedEvents, c.events);
    }
}

// Both tracks feed one map ordered by tick, although the second track's tempo at tick 0 is read
// after the first track's at 480.
TEST(SmfPreScan, TempoEventsBuildOneSharedMap)
{
    Bytes smf =
        SmfBuilder(1, 480)
            .Track({Delta(0), Tempo(1000000), Delta(480), Tempo(250000), Delta(0), Tempo(300000)})
            .Track({Delta(0), Tempo(600000), Delta(960), Tempo(400000), Delta(0), Meta(0x51, {1, 2, 3, 4})})
            .Build();
    SmfSequence seq;
    ASSERT_TRUE(LoadBytes(seq, smf));
    // Ticks 0, 480, 960, and the sentinel; at equal ticks the later event wins.
    ASSERT_EQ(seq.tempoCount, 4);
    // The second track's 600000 replaces the first track's 1000000 at the same tick.
    EXPECT_EQ(seq.tempoPoints[0].tempo, 600000u);
    EXPECT_EQ(seq.tempoPoints[1].tick, 480u);
    EXPECT_EQ(seq.tempoPoints[1].tempo, 300000u);
    EXPECT_EQ(seq.tempoPoints[2].tick, 960u);
    EXPECT_EQ(seq.tempoPoints[2].tempo, 400000u);
    EXPECT_EQ(seq.tempoPoints[3].tick, 0xFFFFFFFFu);
    // The sentinel repeats the last tempo at the highest possible tick, so the final real point
    // also has a successor.
    EXPECT_EQ(seq.tempoPoints[3].tempo, 400000u);
    // Each segment runs at the tempo of the point that opens it, so ticks 0 to 480 count at 600000
    // and the next 480 at 300000.
    EXPECT_DOUBLE_EQ(seq.tempoPoints[1].elapsed, 480.0 * 600000);
    EXPECT_DOUBLE_EQ(seq.tempoPoints[2].elapsed, 480.0 * 600000 + 480.0 * 300000);
    // The second track was cut before its broken tempo event.
    EXPECT_EQ(seq.tracks[1].length, 15u);
}

// Loads two files into one sequence to show that tracks and tempo points are replaced, not added
// to.
TEST(SmfLoad, ReloadForgetsTheEarlierFile)
{
    Bytes first =
        SmfBuilder(1, 96).Track({Delta(10), Tempo(1000000)}).Track({Delta(0), NoteOn(0, 60, 1)}).Build();
    Bytes second = OneNoteSmf();
    SmfSequence seq;
    ASSERT_TRUE(LoadBytes(seq, first));
    // The default at tick 0, the tempo at tick 10 and the sentinel.
    EXPECT_EQ(seq.tempoCount, 3);
    ASSERT_TRUE(LoadBytes(seq, second));
    EXPECT_EQ(seq.trackCount, 1);
    EXPECT_EQ(seq.tempoCount, 2);
    // With no tempo event in the second file, the default of 500000 microseconds per quarter, 120
    // beats per minute, applies from tick 0.
    EXPECT_EQ(seq.tempoPoints[0].tempo, 500000u);
    EXPECT_EQ(seq.fileData, second.data());
    EXPECT_FALSE(LoadBytes(seq, Bytes(10, 0)));
    EXPECT_EQ(seq.fileData, second.data());  // a refused load changes nothing
}

}  // namespace
}  // namespace velmidi::sequence
