// The title hosts show and tag a song with: the first track's name.
#include <string>

#include <gtest/gtest.h>

#include "sequence/sequence.h"
#include "support/smf_builder.h"

namespace velmidi::testing {
namespace {

// Checks the title found in a loaded song. TitleOf loads the bytes, asks FindSongTitle to fill a
// 64-byte buffer and returns what was written, and the test compares that with each case's title.
// The tracks are not merged first.
std::string TitleOf(const Bytes& bytes)
{
    sequence::SmfSequence seq;
    // Bytes that do not load give an empty title, which is what the "not MIDI" case expects.
    if (!seq.Load(bytes.data(), static_cast<std::uint32_t>(bytes.size()))) return {};
    char title[64];
    // The call fills the buffer before the string is built from it, and its result is the length,
    // so the buffer needs neither clearing nor a terminating zero.
    return std::string(title, sequence::FindSongTitle(seq, title, sizeof title));
}

TEST(SongTitle, IsTheFirstTracksName)
{
    struct Case {
        const char* name;
        Bytes song;
        const char* title;
    };
    const Bytes notes = Concat({Delta(0), NoteOn(0, 60, 100), Delta(96), Data(60, 0)});  // running status
    // An empty title means none was found: a name in a later track does not stand in for the first
    // track's, and a name that declares 16 bytes but has one is dropped. The last case cuts 80
    // letters to the buffer's 64.
    const Case cases[] = {
        {"name first", SmfBuilder(1, 96).Track({Delta(0), Text(3, "Song"), Delta(0), EndOfTrack()}).Build(),
         "Song"},
        {"name after notes in running status",
         SmfBuilder(0, 96).Track({notes, Delta(0), Text(3, "Late"), Delta(0), EndOfTrack()}).Build(), "Late"},
        {"after a SysEx and another text",
         SmfBuilder(0, 96)
             .Track({Delta(0), SysEx(GmSystemOnMessage()), Delta(0), Text(1, "comment"), Delta(0),
                     Text(3, "Named"), Delta(0), EndOfTrack()})
             .Build(),
         "Named"},
        {"padding dropped",
         SmfBuilder(0, 96).Track({Delta(0), Text(3, "  Pad  "), Delta(0), EndOfTrack()}).Build(), "Pad"},
        {"first of two names",
         SmfBuilder(0, 96).Track({Delta(0), Text(3, "One"), Delta(0), Text(3, "Two")}).Build(), "One"},
        {"only a later track named",
         SmfBuilder(1, 96)
             .Track({Delta(0), Tempo(500000), Delta(0), EndOfTrack()})
             .Track({Delta(0), Text(3, "Piano"), Delta(0), EndOfTrack()})
             .Build(),
         ""},
        {"no name", SmfBuilder(0, 96).Track({notes, Delta(0), EndOfTrack()}).Build(), ""},
        {"inside RIFF", WrapRiff(SmfBuilder(0, 96).Track({Delta(0), Text(3, "Riff")}).Build()), "Riff"},
        {"name cut by the end of the track",
         SmfBuilder(0, 96).Track({Delta(0), Raw({0xFF, 0x03, 0x10, 'A'})}).Build(), ""},
        {"not MIDI", Bytes{'R', 'I', 'F', 'F'}, ""},
        {"cut to the room given",
         SmfBuilder(0, 96).Track({Delta(0), Text(3, std::string(80, 'x')), Delta(0), EndOfTrack()}).Build(),
         "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // EXPECT lets the remaining cases run after a mismatch.
        EXPECT_EQ(TitleOf(c.song), c.title);
    }
}

}  // namespace
}  // namespace velmidi::testing
