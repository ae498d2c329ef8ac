// The copyright notice and the song's text that hosts tag a song with.
#include <string>

#include <gtest/gtest.h>

#include "sequence/sequence.h"
#include "support/smf_builder.h"

namespace velmidi::testing {
namespace {

struct Texts {
    std::string copyright;
    std::string text;
};

Texts TextsOf(const Bytes& bytes, std::uint32_t room)
{
    sequence::SmfSequence seq;
    if (!seq.Load(bytes.data(), static_cast<std::uint32_t>(bytes.size()))) return {};
    // The filler gives the call room bytes to write to, and a returned length greater than what
    // was written would show as question marks.
    std::string copyright(room, '?');
    std::string text(room, '?');
    // The returned length sets the string's size, so no terminating zero is needed.
    copyright.resize(sequence::FindSongCopyright(seq, copyright.data(), room));
    text.resize(sequence::FindSongText(seq, text.data(), room));
    return {copyright, text};
}

TEST(SongTexts, CopyrightFromAnyTrackAndTextFromTheFirst)
{
    struct Case {
        const char* name;
        Bytes song;
        std::uint32_t room;
        Texts want;
    };
    // The second note event has no status byte and velocity 0, so it releases the note. Texts
    // behind it are found only if running status is followed correctly.
    const Bytes notes = Concat({Delta(0), NoteOn(0, 60, 100), Delta(96), Data(60, 0)});  // running status
    // With room for 9, "12345" fits, but a line break and "67890" would make 11. The text ends
    // there, although "ab" would still have fitted as 8. The cut notice declares 16 bytes and has
    // one, so it gives nothing.
    const Case cases[] = {
        {"both in the first track",
         SmfBuilder(1, 96)
             .Track({Delta(0), Text(3, "Song"), Delta(0), Text(2, "(C) 1994 Someone"), Delta(0),
                     Text(1, "For piano"), Delta(0), EndOfTrack()})
             .Build(),
         64,
         {"(C) 1994 Someone", "For piano"}},
        {"text lines joined, trimmed, empty ones left out",
         SmfBuilder(0, 96)
             .Track({Delta(0), Text(1, " One "), Delta(0), Text(1, "   "), notes, Delta(0),
                     Text(1, std::string("Two\0\0", 5)), Delta(0), EndOfTrack()})
             .Build(),
         64,
         {"", "One\nTwo"}},
        {"copyright in a later track; its texts are not the song's",
         SmfBuilder(1, 96)
             .Track({Delta(0), Tempo(500000), Delta(0), EndOfTrack()})
             .Track({Delta(0), Text(1, "Words"), Delta(0), Text(2, "(C) Later"), Delta(0), EndOfTrack()})
             .Build(),
         64,
         {"(C) Later", ""}},
        {"the first notice of two, an empty one passed over",
         SmfBuilder(0, 96)
             .Track({Delta(0), Text(2, " "), Delta(0), Text(2, "First"), Delta(0), Text(2, "Second")})
             .Build(),
         64,
         {"First", ""}},
        {"the text ends before the first line that does not fit whole",
         SmfBuilder(0, 96)
             .Track({Delta(0), Text(1, "12345"), Delta(0), Text(1, "67890"), Delta(0), Text(1, "ab")})
             .Build(),
         9,
         {"", "12345"}},
        {"a first line longer than the room is cut",
         SmfBuilder(0, 96).Track({Delta(0), Text(1, "0123456789"), Delta(0), Text(2, "abcdefghij")}).Build(),
         4,
         {"abcd", "0123"}},
        {"after a SysEx",
         SmfBuilder(0, 96).Track({Delta(0), SysEx(GmSystemOnMessage()), Delta(0), Text(2, "C")}).Build(),
         64,
         {"C", ""}},
        {"a notice cut by the end of the track",
         SmfBuilder(0, 96).Track({Delta(0), Raw({0xFF, 0x02, 0x10, 'A'})}).Build(),
         64,
         {"", ""}},
        {"none", SmfBuilder(0, 96).Track({notes, Delta(0), EndOfTrack()}).Build(), 64, {"", ""}},
        {"inside RIFF",
         WrapRiff(SmfBuilder(0, 96).Track({Delta(0), Text(2, "R"), Delta(0), Text(1, "T")}).Build()),
         64,
         {"R", "T"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Texts got = TextsOf(c.song, c.room);
        EXPECT_EQ(got.copyright, c.want.copyright);
        EXPECT_EQ(got.text, c.want.text);
    }
}

}  // namespace
}  // namespace velmidi::testing
