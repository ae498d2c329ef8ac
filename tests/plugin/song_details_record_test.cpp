// The module's song details through its own interface: the full counts
// whatever room the host gives, no record past a buffer's capacity, no byte
// past the size the host knows of, and a refusal of bytes that are no song.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "loaded_module_fixture.h"
#include "mox/velmidi.h"
#include "support/smf_builder.h"

namespace velmidi::testing {
namespace {

// Builds one small MIDI song in memory and asks the loaded module for its details through an
// interface that the fixture queries and releases around each test. Buffers and structs are filled
// with a marker byte before a call, so any byte that no longer holds it afterwards was written by
// the module. One test varies the room offered for records, the other the struct size and the
// validity of the input.
constexpr std::uint8_t kUntouched = 0xA5;

// Three tempo points, four syllables, two named tracks, two programs, one signature.
Bytes DetailedSong()
{
    const Bytes end = Concat({Delta(0), EndOfTrack()});
    // Delta times are in ticks, 96 to the quarter, so the tempos fall at ticks 0, 96 and 192. The
    // syllables fall at ticks 0, 48, 96 and 144 under a single held note, hence the expected note
    // count of 1.
    return SmfBuilder(1, 96)
        .Track({Delta(0), Text(3, "Song"), Delta(0), Meta(0x58, {4, 2, 24, 8}), Delta(0), Tempo(500000),
                Delta(96), Tempo(400000), Delta(96), Tempo(300000), end})
        .Track({Delta(0), Text(3, "Voice"), Delta(0), Program(0, 52), Delta(0), Text(5, "one"), Delta(0),
                NoteOn(0, 60, 90), Delta(48), Text(5, "two"), Delta(48), Text(5, "three"), Delta(0),
                Program(0, 53), Delta(48), Text(5, "four"), Delta(0), NoteOff(0, 60), end})
        .Build();
}

class SongDetailsRecord : public LoadedModuleTest {
protected:
    void SetUp() override
    {
        LoadedModuleTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the query would go on to use module_ after a failed set-up.
        if (HasFatalFailure()) return;
        void* face = nullptr;
        ASSERT_EQ(module_->QueryInterface(&mox::kIidIVelmidiSongDetails, &face), mox::S_OK);
        details_ = static_cast<mox::IVelmidiSongDetails*>(face);
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp failed, and details_ is then still null. The reference is
        // given back before the base class tears down its own part.
        if (details_ != nullptr) details_->Release();
        LoadedModuleTest::TearDown();
    }
    mox::IVelmidiSongDetails* details_ = nullptr;
};

TEST_F(SongDetailsRecord, CountsAllAndFillsNoMoreThanTheRoom)
{
    struct Case {
        const char* name;
        std::int32_t capacity;  // of every buffer
        std::int32_t written;   // records each buffer then holds, at most
    };
    const Case cases[] = {{"room for all", 8, 8}, {"room for one", 1, 1}, {"counts only", 0, 0}};
    const Bytes song = DetailedSong();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mox::TempoChangeRecord tempos[8];
        mox::LyricRecord lyrics[8];
        mox::TrackNameRecord names[8];
        mox::ProgramRecord programs[8];
        mox::TimeSignatureRecord signatures[8];
        std::memset(tempos, kUntouched, sizeof tempos);
        std::memset(lyrics, kUntouched, sizeof lyrics);
        std::memset(names, kUntouched, sizeof names);
        std::memset(programs, kUntouched, sizeof programs);
        std::memset(signatures, kUntouched, sizeof signatures);
        // Filled by position: buffer, capacity and a zero for each list, in the order tempo,
        // signature, name, program, lyric.
        const mox::SongDetailsRoom room{tempos,     c.capacity, 0,          signatures, c.capacity,
                                        0,          names,      c.capacity, 0,          programs,
                                        c.capacity, 0,          lyrics,     c.capacity, 0};
        mox::SongDetails counts{};
        counts.size = sizeof counts;
        ASSERT_EQ(
            details_->GetSongDetails(song.data(), static_cast<std::uint32_t>(song.size()), &counts, &room),
            mox::S_OK);
        EXPECT_EQ(counts.size, sizeof counts);
        EXPECT_EQ(counts.tempoChangeCount, 3);
        EXPECT_EQ(counts.timeSignatureCount, 1);
        EXPECT_EQ(counts.trackNameCount, 2);
        EXPECT_EQ(counts.programCount, 2);
        EXPECT_EQ(counts.lyricCount, 4);
        EXPECT_EQ(counts.lyricSource, mox::LyricSource::LyricEvents);
        EXPECT_EQ(counts.noteCount, 1u);
        // The first record of each list when room was given; nothing past the capacity.
        if (c.written > 0) {
            EXPECT_EQ(tempos[0].microsPerQuarter, 500000u);
            // Built from the pointer and the length, so the check does not depend on a terminator.
            EXPECT_EQ(std::string(lyrics[0].text, lyrics[0].length), "one");
            EXPECT_EQ(std::string(names[0].name, names[0].length), "Song");
            EXPECT_EQ(programs[0].program, 52);
        }
        const auto* lyricBytes = reinterpret_cast<const std::uint8_t*>(lyrics);
        // With room for one this scans records 1 to 7, and with counts only the whole array. With
        // room for eight the start already equals the end.
        for (std::size_t i = static_cast<std::size_t>(c.written) * sizeof(mox::LyricRecord);
             i < sizeof lyrics; ++i)
            ASSERT_EQ(lyricBytes[i], kUntouched) << i;
        const auto* tempoBytes = reinterpret_cast<const std::uint8_t*>(tempos);
        // The song has three tempo changes, so even with room for eight, records 3 to 7 must keep
        // the marker.
        for (std::size_t i =
                 static_cast<std::size_t>(std::min(c.written, 3)) * sizeof(mox::TempoChangeRecord);
             i < sizeof tempos; ++i)
            ASSERT_EQ(tempoBytes[i], kUntouched) << i;
    }
}

TEST_F(SongDetailsRecord, WritesNoFurtherThanTheHostKnowsAndRefusesWhatIsNoSong)
{
    const Bytes song = DetailedSong();
    mox::SongDetails counts;
    std::memset(&counts, kUntouched, sizeof counts);
    // Set after the fill, which would otherwise overwrite it.
    counts.size = offsetof(mox::SongDetails, trackNameCount);  // a host that knows the first counts only
    ASSERT_EQ(
        details_->GetSongDetails(song.data(), static_cast<std::uint32_t>(song.size()), &counts, nullptr),
        mox::S_OK);
    EXPECT_EQ(counts.size, offsetof(mox::SongDetails, trackNameCount));
    EXPECT_EQ(counts.tempoChangeCount, 3);
    EXPECT_EQ(counts.timeSignatureCount, 1);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&counts);
    for (std::size_t i = offsetof(mox::SongDetails, trackNameCount); i < sizeof counts; ++i)
        EXPECT_EQ(bytes[i], kUntouched) << i;

    const std::string notASong = "RIFF but not really";
    mox::SongDetails refused{};
    // A full, valid size, so that only the song bytes give cause for refusal.
    refused.size = sizeof refused;
    EXPECT_EQ(details_->GetSongDetails(notASong.data(), static_cast<std::uint32_t>(notASong.size()), &refused,
                                       nullptr),
              mox::E_INVALIDARG);
    EXPECT_EQ(
        details_->GetSongDetails(song.data(), static_cast<std::uint32_t>(song.size()), nullptr, nullptr),
        mox::E_INVALIDARG);
}

}  // namespace
}  // namespace velmidi::testing
