// A song's details as a host shows them: the tempo map, time signatures,
// track names, the programs its channels change to, its notes and its words.
#include <string>

#include <gtest/gtest.h>

#include "sequence/sequence.h"
#include "support/smf_builder.h"

namespace velmidi::testing {
namespace {

// Builds small MIDI files in memory and checks what GatherSongDetails reports for them. Each case
// loads its song, merges the tracks, gathers the details and has Show write one list as a line of
// text, which is compared with the expected line. The value of this enum in a case picks the list,
// so a case fails only on the list it is about. The gathered lists are freed at the end of each
// round, after Show has copied what it needs into its string.
enum class List { Tempos, Signatures, Names, Programs, Lyrics, Notes };

// The length alone bounds the copy, so the text needs no terminating zero. A zero byte counted in
// the length would stay in the string and make the comparison fail.
std::string Words(const std::uint8_t* text, std::uint32_t length)
{
    return std::string(reinterpret_cast<const char*>(text), length);
}

// One list as a line of items, each the fields that show the case.
std::string Show(const sequence::SongDetailLists& d, List list)
{
    // Indexed by the numeric value of breakBefore, so the order here must follow that enum. A
    // syllable that starts a line shows as "/lit@2000", one that starts a paragraph as
    // "\Twin@500".
    static const char* const kBreaks[] = {"", "/", "\\", "@"};
    // Indexed by the numeric value of lyricSource, in the order of that enum.
    static const char* const kSources[] = {"none", "lyrics", "karaoke"};
    std::string out;
    // The space goes in front of each item unless the line is still empty. The lyrics line already
    // holds its source by then, so its first syllable is set off too: "lyrics Hel@0".
    const auto item = [&out](const std::string& text) { out += (out.empty() ? "" : " ") + text; };
    switch (list) {
        case List::Tempos:
            for (int i = 0; i < d.tempoChangeCount; ++i) {
                const sequence::TempoChange& t = d.tempoChanges[i];
                // Tick, time and tempo together show that the times add up over the map. At 96
                // ticks per quarter, "96@400:600000" is 96 ticks at 400000 microseconds, and the
                // next 96 ticks at 600000 lead to "192@1000:250000".
                item(std::to_string(t.tick) + "@" + std::to_string(t.timeMs) + ":" +
                     std::to_string(t.microsPerQuarter));
            }
            break;
        case List::Signatures:
            for (int i = 0; i < d.timeSignatureCount; ++i) {
                const sequence::TimeSignature& s = d.timeSignatures[i];
                // The denominator is held as a power of two: 6/8 has the power 3, and 1 << 3 gives
                // the 8.
                item(std::to_string(s.numerator) + "/" + std::to_string(1 << s.denominatorPower) + "@" +
                     std::to_string(s.timeMs) + "t" + std::to_string(s.track));
            }
            break;
        case List::Names:
            for (int i = 0; i < d.trackNameCount; ++i)
                item(std::to_string(d.trackNames[i].track) + "=" +
                     Words(d.trackNames[i].text, d.trackNames[i].length));
            break;
        case List::Programs:
            for (int i = 0; i < d.programCount; ++i) {
                const sequence::ProgramUse& p = d.programs[i];
                // Port, channel, bank high and low, program, time: "p0c0:1.2.5@500" is program 5
                // of bank 1.2 on port 0, channel 0, at 500 ms.
                item("p" + std::to_string(p.port) + "c" + std::to_string(p.channel) + ":" +
                     std::to_string(p.bankMsb) + "." + std::to_string(p.bankLsb) + "." +
                     std::to_string(p.program) + "@" + std::to_string(p.timeMs));
            }
            break;
        case List::Lyrics:
            // Written before the loop so that a song without words still gives a line, "none".
            out = kSources[static_cast<int>(d.lyricSource)];
            for (int i = 0; i < d.lyricCount; ++i) {
                const sequence::Syllable& s = d.lyrics[i];
                item(kBreaks[static_cast<int>(s.breakBefore)] + Words(s.text, s.length) + "@" +
                     std::to_string(s.timeMs));
            }
            break;
        case List::Notes:
            out = std::to_string(d.noteCount);
            break;
    }
    return out;
}

TEST(SongDetails, GathersEachListInSongOrder)
{
    struct Case {
        const char* name;
        Bytes song;
        List list;
        // The whole line Show must give; an empty string means the list has no items.
        const char* want;
    };
    const Bytes end = Concat({Delta(0), EndOfTrack()});
    // A full quarter at 96 ticks per quarter, with its own leading delta. Whatever follows it in a
    // track is therefore 96 ticks later, which is 500 ms at the default tempo.
    const Bytes note = Concat({Delta(0), NoteOn(0, 60, 100), Delta(96), NoteOff(0, 60)});
    // Holds no delta of its own, so each use must put one in front. The first two data bytes are
    // the numerator 4 and the power 2, for 4/4.
    const Bytes fourFour = Meta(0x58, {4, 2, 24, 8});
    // Expected times follow from the deltas. The silence case waits 96 * 140 ticks, 140 quarters
    // or 70 s, before program 4, which is then left out. In the case of two lyric tracks, the line
    // end of "lo\r" shows on "there", the next syllable of its own track, although "yes" comes
    // between them. In the karaoke case a lone "/" at 1500 ms is no item itself but gives "lit"
    // its break. The note count leaves out the note-on with velocity 0, which is a release.
    const Case cases[] = {
        {"no tempo: the map's default at tick 0", SmfBuilder(0, 96).Track({note, end}).Build(), List::Tempos,
         "0@0:500000"},
        {"tempo changes of two tracks, timed on the map",
         SmfBuilder(1, 96)
             .Track({Delta(0), Tempo(400000), Delta(192), Tempo(250000), end})
             .Track({Delta(96), Tempo(600000), note, end})
             .Build(),
         List::Tempos, "0@0:400000 96@400:600000 192@1000:250000"},
        // At one tick a quarter note of 16.8 s, 200000 ticks are past 2^31 ms.
        {"a tempo change past what a song time can hold is none of the song's",
         SmfBuilder(0, 1).Track({Delta(0), Tempo(0xFFFFFF), note, Delta(200000), Tempo(500000), end}).Build(),
         List::Tempos, "0@0:16777215"},
        {"nor a time signature there",
         SmfBuilder(0, 1)
             .Track({Delta(0), Tempo(0xFFFFFF), Delta(0), fourFour, note, Delta(200000), fourFour, end})
             .Build(),
         List::Signatures, "4/4@0t0"},
        {"time signatures anywhere, past the last text too",
         SmfBuilder(1, 96)
             .Track(
                 {Delta(0), Text(3, "Song"), Delta(0), fourFour, Delta(384), Meta(0x58, {3, 2, 24, 8}), end})
             .Track({Delta(96), Meta(0x58, {6, 3, 36, 8}), note, end})
             .Build(),
         List::Signatures, "4/4@0t0 6/8@500t1 3/4@2000t0"},
        {"a time signature too short to read is passed over",
         SmfBuilder(0, 96).Track({Delta(0), Meta(0x58, {4, 2}), note, end}).Build(), List::Signatures, ""},
        {"each track's first name, trimmed; unnamed tracks have none",
         SmfBuilder(1, 96)
             .Track({Delta(0), Text(3, "Song"), Delta(0), Text(3, "Again"), end})
             .Track({note, end})
             .Track({Delta(0), Text(3, "  Piano \0"), note, end})
             .Build(),
         List::Names, "0=Song 2=Piano"},
        {"a program sent again is no change; a new bank under it is",
         SmfBuilder(0, 96)
             .Track({Delta(0), Program(0, 5), Delta(0), Program(0, 5), note, Delta(0), Control(0, 0, 1),
                     Delta(0), Control(0, 32, 2), Delta(0), Program(0, 5), Delta(96), Program(9, 16), note,
                     end})
             .Build(),
         List::Programs, "p0c0:0.0.5@0 p0c0:1.2.5@500 p0c9:0.0.16@1000"},
        {"programs per port, as the track names its port",
         SmfBuilder(1, 96)
             .Track({Delta(0), Program(0, 1), note, end})
             .Track({Delta(0), Port(1), Delta(0), Program(0, 40), note, end})
             .Build(),
         List::Programs, "p0c0:0.0.1@0 p1c0:0.0.40@0"},
        {"a program past the silence cut is never played",
         SmfBuilder(0, 96)
             .Track({Delta(0), Program(0, 3), note, Delta(96 * 140), Program(0, 4), note, end})
             .Build(),
         List::Programs, "p0c0:0.0.3@0"},
        {"note count: sounding note-ons of the merged song",
         SmfBuilder(0, 96).Track({note, note, Delta(0), NoteOn(0, 62, 0), note, end}).Build(), List::Notes,
         "3"},
        {"lyric events of two tracks in time order, line ends as breaks",
         SmfBuilder(1, 96)
             .Track({Delta(0), Text(5, "Hel"), Delta(96), Text(5, "lo\r"), Delta(96), Text(5, "there"), end})
             .Track({Delta(48), Text(5, "oh "), Delta(96), Text(5, "\nyes"), note, end})
             .Build(),
         List::Lyrics, "lyrics Hel@0 oh @250 lo@500 /yes@750 /there@1000"},
        {"karaoke Words track: headers, paragraphs, lines; other texts are no words",
         SmfBuilder(1, 96)
             .Track({Delta(0), Text(1, "@KMIDI KARAOKE FILE"), end})
             .Track({Delta(0), Text(3, "Words"), Delta(0), Text(1, "@LENGL"), Delta(0), Text(1, "@TSong"),
                     Delta(96), Text(1, "\\Twin"), Delta(96), Text(1, "kle"), Delta(96), Text(1, "/"),
                     Delta(96), Text(1, "lit"), Delta(96), Text(1, "/tle "), end})
             .Track({Delta(0), Text(3, "Melody"), Delta(0), Text(1, "not sung"), note, end})
             .Build(),
         List::Lyrics, "karaoke @LENGL@0 @TSong@0 \\Twin@500 kle@1000 /lit@2000 /tle @2500"},
        {"lyric events win over a Words track",
         SmfBuilder(1, 96)
             .Track({Delta(0), Text(3, "Words"), Delta(0), Text(1, "text"), end})
             .Track({Delta(96), Text(5, "sung"), note, end})
             .Build(),
         List::Lyrics, "lyrics sung@500"},
        {"words only past what a song time can hold are none",
         SmfBuilder(0, 1)
             .Track({Delta(0), Tempo(0xFFFFFF), note, Delta(200000), Text(5, "late"), end})
             .Build(),
         List::Lyrics, "none"},
        {"no words at all", SmfBuilder(0, 96).Track({Delta(0), Text(1, "a note"), note, end}).Build(),
         List::Lyrics, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sequence::SmfSequence seq;
        // A failed ASSERT ends the whole test, not just this case, since the later steps have no
        // song to work on.
        ASSERT_TRUE(seq.Load(c.song.data(), static_cast<std::uint32_t>(c.song.size())));
        ASSERT_TRUE(seq.MergeTracks());
        sequence::SongDetailLists details;
        ASSERT_TRUE(sequence::GatherSongDetails(seq, details));
        // EXPECT rather than ASSERT, so that a mismatch still reaches the call below that frees
        // the lists, and the remaining cases still run.
        EXPECT_EQ(Show(details, c.list), c.want);
        sequence::FreeSongDetails(details);
    }
}

}  // namespace
}  // namespace velmidi::testing
