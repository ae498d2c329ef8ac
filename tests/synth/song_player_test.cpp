// Song playback: events reach the engine at their exact frame counted from
// the first sounding note, on the channel the renderer kind gives them, and
// the song ends when the release tail has died away.

#include "synth/song_player.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/smf_builder.h"
#include "synth/tone_engine.h"

namespace velmidi::synth {
namespace {

using namespace velmidi::testing;
using renderer::RendererKind;

// One short message as the engine got it: frame is how many frames had been rendered before it
// came, and status keeps only the upper four bits, the channel being stored apart.
struct Received {
    std::uint64_t frame;
    std::uint32_t channel;
    std::uint8_t status;
    std::uint8_t data1;
};

// Records what arrives and when; sounds (a constant level) while notes are held.
class RecordingEngine final : public SynthEngine {
public:
    // held counts notes without regard to key or channel. A note-on with a velocity adds one; a
    // note-off or a velocity-0 note-on takes one away, but only above zero, so that a silent
    // note-on with nothing held cannot wrap the unsigned count.
    void ShortMessage(std::uint32_t channel, std::uint8_t status, std::uint8_t data1,
                      std::uint8_t data2) override
    {
        received.push_back({frame, channel, static_cast<std::uint8_t>(status & 0xF0), data1});
        if ((status & 0xF0) == 0x90 && data2 != 0)
            ++held;
        else if (((status & 0xF0) == 0x80 || (status & 0xF0) == 0x90) && held > 0)
            --held;
    }
    // The bytes are copied so that a test can compare them after the song has played, without
    // depending on the player's buffer.
    void SysEx(sequence::EventKind kind, const std::uint8_t* body, std::uint32_t length) override
    {
        sysExKinds.push_back(kind);
        sysExBodies.emplace_back(body, body + length);
    }
    // Writes two samples a frame and only then moves the clock. Nothing else advances frame, so a
    // message's stamp is right only if the player renders exactly up to the event before sending
    // it.
    void Render(std::int16_t* out, std::uint32_t frames) override
    {
        for (std::uint32_t i = 0; i < 2 * frames; ++i) out[i] = held ? 1000 : 0;
        frame += frames;
    }
    // Voices and sound both stop the moment the last note is let go, as this engine has no release
    // of its own; a note that is never let go keeps both up for good.
    std::uint32_t ActiveVoices() const override { return held; }
    void Reset() override { ++resets; }
    // Enough for 16 ports of 16 channels, the highest being 16 * 15 + 15 = 255.
    std::uint32_t ChannelCount() const override { return 256; }
    const char* Name() const override { return "recording"; }

    std::uint64_t frame = 0;
    std::uint32_t held = 0;
    int resets = 0;
    std::vector<Received> received;
    std::vector<sequence::EventKind> sysExKinds;
    std::vector<Bytes> sysExBodies;
};

// Division 500 at 500000 us a quarter: one tick is one millisecond.
Bytes OneTrackSong(std::initializer_list<Bytes> events)
{
    // The tempo stands at tick 0 so that it governs all the deltas after it. The end of track
    // follows with delta 0, so the last event a test passes is also the last moment of the song.
    Bytes track = Concat({Delta(0), Tempo(500000)});
    for (const Bytes& e : events) track.insert(track.end(), e.begin(), e.end());
    const Bytes end = Concat({Delta(0), EndOfTrack()});
    track.insert(track.end(), end.begin(), end.end());
    return SmfBuilder(0, 500).Track(track).Build();
}

// A failed ASSERT leaves only this helper, not the test that called it. It has to return void for
// ASSERT to compile.
void Load(SongPlayer& player, const Bytes& smf)
{
    std::string error;
    ASSERT_TRUE(player.LoadBytes(smf.data(), static_cast<std::uint32_t>(smf.size()), &error)) << error;
}

// Sums what Render reports and not the block size, because the last block can be short. The result
// is the whole length in frames, tail included; the player must have been started first.
std::uint64_t PlayToEnd(SongPlayer& player, std::uint32_t blockFrames)
{
    std::vector<std::int16_t> pcm(2 * blockFrames);
    std::uint64_t total = 0;
    while (player.Playing()) total += player.Render(pcm.data(), blockFrames);
    return total;
}

TEST(EventFrame, CountsFromTheFirstNoteInWholeFrames)
{
    struct Case {
        const char* name;
        std::int32_t timeMs;
        std::int32_t firstNoteMs;
        std::uint32_t rate;
        std::uint64_t want;
    };
    // The frame is (timeMs - firstNoteMs) * rate / 1000, rounded down, and 0 for anything earlier
    // than the first note. 333 ms at 44100 is 14685.3, hence 14685; at 48000 it is exactly 15984.
    // A first note of -1 means there is none, and time counts from 0. The last row passes 32 bits
    // both in the product and in the result.
    const Case cases[] = {
        {"before the first note", 100, 500, 44100, 0},
        {"at the first note", 500, 500, 44100, 0},
        {"one second on", 1500, 500, 44100, 44100},
        {"remainder dropped", 833, 500, 44100, 14685},
        {"48 kHz", 833, 500, 48000, 15984},
        {"no sounding note", 1000, -1, 44100, 44100},
        {"late in a long song", 0x7FFFFFFF, 0, 48000, 103079215056ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EventFrame(c.timeMs, c.firstNoteMs, c.rate), c.want);
    }
}

TEST(SongPlayer, EventsLandOnTheirExactFrameWhateverTheBlockSize)
{
    // In milliseconds: program at 0, volume at 200, a velocity-0 note-on at 300, the first
    // sounding note at 500, the second at 833 and both note-offs at 1500. Counted from 500, the
    // second note is 333 ms on and the note-offs are one second on.
    const Bytes smf =
        OneTrackSong({Delta(0), Program(0, 5), Delta(200), Control(0, 7, 90), Delta(100), NoteOn(0, 50, 0),
                      Delta(200), NoteOn(0, 60, 100), Delta(333), NoteOn(0, 64, 100), Delta(667),
                      NoteOff(0, 60), Delta(0), NoteOff(0, 64)});
    struct Case {
        const char* name;
        std::uint32_t rate;
        std::uint32_t block;
        std::uint64_t secondNote;
        std::uint64_t noteOffs;
    };
    // The events fall at different places in a block: frame 14685 is 2397 frames into the fourth
    // block of 4096, while 15984 is exactly 48 blocks of 333, so that event sits on a block
    // boundary.
    const Case cases[] = {{"44.1 kHz, 4096-frame blocks", 44100, 4096, 14685, 44100},
                          {"44.1 kHz, 1000-frame blocks", 44100, 1000, 14685, 44100},
                          {"48 kHz, 333-frame blocks", 48000, 333, 15984, 48000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongPlayer player(RendererKind::TimidiCP);
        Load(player, smf);
        EXPECT_EQ(player.FirstNoteMs(), 500);  // the velocity-0 note-on at 300 ms does not sound
        RecordingEngine engine;
        player.Start(&engine, c.rate);
        const std::uint64_t total = PlayToEnd(player, c.block);
        // Program, volume, silent note-on, two note-ons and two note-offs; the tempo is not passed
        // to the engine. Fatal, because the checks below index up to 6.
        ASSERT_EQ(engine.received.size(), 7u);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(engine.received[i].frame, 0u) << i;  // up to the first note
        EXPECT_EQ(engine.received[4].frame, c.secondNote);
        EXPECT_EQ(engine.received[5].frame, c.noteOffs);
        EXPECT_EQ(engine.received[6].frame, c.noteOffs);
        // The notes end at the last event; the tail stops at the first silent chunk.
        EXPECT_GE(total, c.noteOffs);
        EXPECT_LE(total, c.noteOffs + kTailChunkFrames);
        // The engine is new in each case, so this covers one full playthrough: one reset, however
        // many blocks were rendered.
        EXPECT_EQ(engine.resets, 1);
    }
}

TEST(SongPlayer, PortsGetTheirOwnChannelsOnlyInTimidiS4)
{
    // One track for each port, with all three notes at tick 0, so they are due on frame 0 and
    // arrive in track order. The tempo in the first track holds for the others too.
    const Bytes smf =
        SmfBuilder(1, 500)
            .Track({Delta(0), Tempo(500000), Delta(0), NoteOn(3, 60, 100), Delta(10), EndOfTrack()})
            .Track({Delta(0), Port(1), Delta(0), NoteOn(3, 61, 100), Delta(10), EndOfTrack()})
            .Track({Delta(0), Port(2), Delta(0), NoteOn(9, 36, 100), Delta(10), EndOfTrack()})
            .Build();
    struct Case {
        const char* name;
        RendererKind kind;
        std::uint32_t channels[3];
        std::uint32_t needed;
    };
    // With TimidiS4, port 1 channel 3 becomes 16 + 3 = 19 and port 2 channel 9 becomes 32 + 9 =
    // 41, so three ports need 48 channels. With TimidiCP the port is dropped, and the first two
    // notes share channel 3.
    const Case cases[] = {{"TimidiS4: 16p + c", RendererKind::TimidiS4, {3, 19, 41}, 48},
                          {"TimidiCP: every port on 0-15", RendererKind::TimidiCP, {3, 3, 9}, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongPlayer player(c.kind);
        Load(player, smf);
        EXPECT_EQ(player.ChannelsNeeded(), c.needed);
        RecordingEngine engine;
        player.Start(&engine, 44100);
        // A single block of 64 frames is enough for the notes on frame 0, and it stays well short
        // of the end of the tracks at 10 ms, which is frame 441.
        std::vector<std::int16_t> pcm(2 * 64);
        player.Render(pcm.data(), 64);
        ASSERT_EQ(engine.received.size(), 3u);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(engine.received[i].channel, c.channels[i]) << i;
    }
    // Port 17 wraps to port 1, so the result is 18.
    EXPECT_EQ(SynthChannel(RendererKind::TimidiS4, 17, 2), 16u + 2u);  // ports past 15 wrap
}

TEST(SongPlayer, SysExReachesTheEngineWithoutItsFrame)
{
    const Bytes smf = OneTrackSong(
        {Delta(0), SysEx(GsResetMessage()), Delta(10), NoteOn(0, 60, 100), Delta(10), NoteOff(0, 60)});
    SongPlayer player(RendererKind::TimidiS4);
    Load(player, smf);
    RecordingEngine engine;
    player.Start(&engine, 44100);
    PlayToEnd(player, 4096);
    ASSERT_EQ(engine.sysExKinds.size(), 1u);
    EXPECT_EQ(engine.sysExKinds[0], sequence::EventKind::GsReset);
    const Bytes reset = GsResetMessage();
    // The engine is given only the bytes between the opening F0 and the closing F7, so the first
    // and last byte of the message are left out of the comparison.
    EXPECT_EQ(engine.sysExBodies[0], Bytes(reset.begin() + 1, reset.end() - 1));
}

// The note is never let go and this engine never falls silent, so only the tail limit can end the
// song. It counts from the last event, a controller at 1000 ms or frame 44100, and not from the
// last note.
TEST(SongPlayer, AHeldNoteEndsTheSongAfterTheLongestTail)
{
    const Bytes smf = OneTrackSong({Delta(0), NoteOn(0, 60, 100), Delta(1000), Control(0, 10, 30)});
    SongPlayer player(RendererKind::TimidiCP);
    Load(player, smf);
    RecordingEngine engine;
    player.Start(&engine, 44100);
    const std::uint64_t total = PlayToEnd(player, 4096);
    EXPECT_EQ(total, 44100u + kTailMaxMs * 44100u / 1000u);
}

// The engine is silent from 100 to 1100 ms, and that pause must not be taken for the end. The last
// note-on falls at 1100 ms, frame 48510, and is never let go, so the full tail follows it.
TEST(SongPlayer, AFinalNoteAfterAPauseStillSounds)
{
    const Bytes smf = OneTrackSong(
        {Delta(0), NoteOn(0, 60, 100), Delta(100), NoteOff(0, 60), Delta(1000), NoteOn(0, 62, 100)});
    SongPlayer player(RendererKind::TimidiCP);
    Load(player, smf);
    RecordingEngine engine;
    player.Start(&engine, 44100);
    EXPECT_EQ(PlayToEnd(player, 4096), 48510u + kTailMaxMs * 44100u / 1000u);
}

TEST(SongPlayer, AMinuteOrMoreWithoutNotesNeverEndsTheFile)
{
    // A port's own file rests while the other ports play: the renderer plays
    // it to its end, not to the plug-in's song length.
    struct Case {
        const char* name;
        Bytes smf;
        std::int32_t firstNoteMs;
        std::uint64_t lastNoteFrame;  // the last note-on, counted from the first note
    };
    // In the first song the notes are 500 + 78500 = 79000 ms apart. In the second the only note is
    // both first and last, so it lands on frame 0 although it stands at 70 s in the file.
    // firstNoteMs is counted from the start of the song, lastNoteFrame from the first note.
    const Case cases[] = {
        {"a rest of 79 s between two notes",
         OneTrackSong({Delta(1000), NoteOn(0, 60, 100), Delta(500), NoteOff(0, 60), Delta(78500),
                       NoteOn(0, 62, 100), Delta(500), NoteOff(0, 62)}),
         1000, 79000u * 44100u / 1000u},
        {"the first note at 70 s",
         OneTrackSong(
             {Delta(0), Program(0, 16), Delta(70000), NoteOn(0, 62, 100), Delta(500), NoteOff(0, 62)}),
         70000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongPlayer player(RendererKind::TimidiCP);
        Load(player, c.smf);
        EXPECT_EQ(player.FirstNoteMs(), c.firstNoteMs);
        RecordingEngine engine;
        player.Start(&engine, 44100);
        PlayToEnd(player, 4096);
        // The list is read from its end, the last entry being the note-off of key 62 and the one
        // before it its note-on, so at least two entries must be there.
        ASSERT_GE(engine.received.size(), 2u);
        const Received& last = engine.received.back();
        EXPECT_EQ(last.status, 0x80);
        EXPECT_EQ(last.data1, 62);
        const Received& lastOn = engine.received[engine.received.size() - 2];
        EXPECT_EQ(lastOn.status, 0x90);
        EXPECT_EQ(lastOn.frame, c.lastNoteFrame);
    }
}

// With no sounding note, time counts from the start of the song: 250 ms is frame 11025 and 500 ms
// is frame 22050. Nothing sounds at the end, so no tail is added and the total is exact.
TEST(SongPlayer, ASongWithoutNotesPlaysFromItsStartAndEndsAtItsLastEvent)
{
    const Bytes smf = OneTrackSong({Delta(250), Program(0, 1), Delta(250), Control(0, 7, 100)});
    SongPlayer player(RendererKind::TimidiCP);
    Load(player, smf);
    EXPECT_EQ(player.FirstNoteMs(), -1);
    RecordingEngine engine;
    player.Start(&engine, 44100);
    EXPECT_EQ(PlayToEnd(player, 4096), 22050u);
    ASSERT_EQ(engine.received.size(), 2u);
    EXPECT_EQ(engine.received[0].frame, 11025u);
}

TEST(SongPlayer, RefusesWhatIsNotASong)
{
    SongPlayer player(RendererKind::TimidiCP);
    // Only the fourth letter differs from a valid "MThd" header.
    const Bytes junk = {'M', 'T', 'h', 'x', 0, 0};
    std::string error;
    EXPECT_FALSE(player.LoadBytes(junk.data(), static_cast<std::uint32_t>(junk.size()), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(player.HasSong());
    // error still holds the text of the first failure, so the check below looks for words that
    // belong to this one.
    EXPECT_FALSE(player.LoadFile("/nonexistent/velmidi/song.mid", &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
}

}  // namespace
}  // namespace velmidi::synth

namespace velmidi::synth {
namespace {

// Collects the sound from wherever the player stands to the end of the tail. Only the first 2 * n
// samples of a block are kept; beyond them the buffer still holds the round before.
std::vector<std::int16_t> PlayRest(SongPlayer& player)
{
    std::vector<std::int16_t> pcm;
    std::vector<std::int16_t> block(2 * 1000);
    while (player.Playing()) {
        const std::uint32_t n = player.Render(block.data(), 1000);
        pcm.insert(pcm.end(), block.begin(), block.begin() + 2 * n);
    }
    return pcm;
}

TEST(SongPlayerSeek, TheSongSoundsFromTheTargetAsItWouldHavePlayedOn)
{
    // Each song is moved to 1000 ms, and must then sound exactly as the
    // reference song played from its start sounds from 1000 ms on: the same
    // song where nothing is held across the target, else one that strikes
    // what is held there at 1000 ms itself.
    struct Case {
        const char* name;
        Bytes song;
        Bytes reference;
    };
    // Organ notes: their release is over long before the target, so nothing
    // struck before it still rings there.
    const Bytes firstNote =
        Concat({Delta(0), Program(0, 16), Delta(0), NoteOn(0, 60, 90), Delta(100), NoteOff(0, 60)});
    // In milliseconds, the changes of the first song fall at 990, 995 and 1000. In the second, the
    // note runs from 500 to 1300 and its reference strikes it at 1000. In the third, the key is up
    // at 700 but the pedal holds until 1500, so the reference strikes and lets go at 1000 with the
    // pedal already down. In the fourth, the note is over at 500 and nothing may be struck at the
    // target.
    const Case cases[] = {
        {"program and volume changed just before the target",
         OneTrackSong({firstNote, Delta(890), Program(0, 80), Delta(5), Control(0, 7, 60), Delta(5),
                       Control(0, 10, 20), Delta(200), NoteOn(0, 67, 100), Delta(300), NoteOff(0, 67)}),
         {}},
        {"a note held across the target is struck with its velocity",
         OneTrackSong({firstNote, Delta(400), Program(0, 17), Delta(0), NoteOn(0, 64, 77), Delta(800),
                       NoteOff(0, 64)}),
         OneTrackSong({firstNote, Delta(400), Program(0, 17), Delta(500), NoteOn(0, 64, 77), Delta(300),
                       NoteOff(0, 64)})},
        {"a note let go under the sustain pedal still sounds",
         OneTrackSong({firstNote, Delta(300), Control(0, 64, 127), Delta(100), NoteOn(0, 64, 77), Delta(200),
                       NoteOff(0, 64), Delta(800), Control(0, 64, 0)}),
         OneTrackSong({firstNote, Delta(300), Control(0, 64, 127), Delta(600), NoteOn(0, 64, 77), Delta(0),
                       NoteOff(0, 64), Delta(500), Control(0, 64, 0)})},
        {"a note let go before the target stays silent",
         OneTrackSong({firstNote, Delta(300), NoteOn(0, 64, 77), Delta(100), NoteOff(0, 64), Delta(1000),
                       NoteOn(0, 72, 90), Delta(100), NoteOff(0, 72)}),
         {}},
    };
    constexpr std::uint64_t kTarget = 44100;  // 1000 ms after the first note
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The straight run plays the first 44100 frames into a buffer that is thrown away; what
        // follows is the expected sound. Each run has its own engine with the same settings, so
        // the samples can be compared one by one.
        ToneEngine straightEngine(44100, 16);
        SongPlayer straight(RendererKind::TimidiCP);
        // An empty reference means that the song serves as its own.
        Load(straight, c.reference.empty() ? c.song : c.reference);
        straight.Start(&straightEngine, 44100);
        std::vector<std::int16_t> skipped(2 * kTarget);
        ASSERT_EQ(straight.Render(skipped.data(), kTarget), kTarget);
        const std::vector<std::int16_t> want = PlayRest(straight);

        ToneEngine seekEngine(44100, 16);
        SongPlayer moved(RendererKind::TimidiCP);
        Load(moved, c.song);
        moved.Start(&seekEngine, 44100);
        std::vector<std::int16_t> played(2 * 2000);
        // 2000 frames are about 45 ms, while the first note is still held, so anything the seek
        // failed to clear would be heard in the result.
        moved.Render(played.data(), 2000);  // from anywhere: a seek starts afresh
        ASSERT_EQ(moved.Seek(&seekEngine, 44100, kTarget), kTarget);
        const std::vector<std::int16_t> got = PlayRest(moved);
        ASSERT_FALSE(want.empty());
        // An index in samples, two to a frame. It gives a failure a place to look at, and
        // comparing inside EXPECT_TRUE keeps the test from printing both buffers.
        std::size_t firstDiff = 0;
        while (firstDiff < got.size() && firstDiff < want.size() && got[firstDiff] == want[firstDiff])
            ++firstDiff;
        EXPECT_TRUE(got == want) << got.size() << " samples against " << want.size() << ", first differs at "
                                 << firstDiff;
    }
}

TEST(SongPlayerSeek, ATargetPastTheEndReachesTheLastEvent)
{
    ToneEngine engine(44100, 16);
    SongPlayer player(RendererKind::TimidiCP);
    Load(player, OneTrackSong({Delta(0), NoteOn(0, 60, 90), Delta(500), NoteOff(0, 60)}));
    // Seek is called here without a Start before it. Ten seconds are asked for but the last event
    // is at 500 ms, so the frame reached is 22050 and not the target.
    EXPECT_EQ(player.Seek(&engine, 44100, 10 * 44100), 500u * 44100 / 1000);
    // What follows is the release of the note let go there, and no more.
    EXPECT_LE(PlayRest(player).size(), 2u * kTailMaxMs * 44100 / 1000);
}

}  // namespace
}  // namespace velmidi::synth
