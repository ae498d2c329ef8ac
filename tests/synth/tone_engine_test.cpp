// The built-in tone engine: deterministic integer output and the behaviour
// of notes, envelopes, controllers and resets.

#include "synth/tone_engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace velmidi::synth {
namespace {

using Pcm = std::vector<std::int16_t>;
// Rendering kRate frames is rendering one second, which is how the tests below count time.
constexpr std::uint32_t kRate = 44100;

// Goes on from where the engine stands, so calls made one after another give one continuous
// stream. The result is interleaved, left sample first.
Pcm RenderFrames(ToneEngine& engine, std::uint32_t frames)
{
    Pcm pcm(2 * frames);
    engine.Render(pcm.data(), frames);
    return pcm;
}

// Channel 0 is left and 1 is right. It is the index of the channel's first sample, and steps of
// two then stay on that side.
int PeakOf(const Pcm& pcm, int channel)
{
    int peak = 0;
    // The sample is widened to int before abs, so -32768 gives 32768 and does not overflow.
    for (std::size_t i = channel; i < pcm.size(); i += 2) peak = std::max(peak, std::abs(pcm[i]));
    return peak;
}

int Peak(const Pcm& pcm)
{
    return std::max(PeakOf(pcm, 0), PeakOf(pcm, 1));
}

// A little of everything: several families, drums, controllers, a release.
Pcm PlayScript(ToneEngine& engine)
{
    Pcm all;
    // Collects the parts in one buffer, so two runs can be compared over the whole script,
    // including the places where events fall between parts.
    auto take = [&](std::uint32_t frames) {
        const Pcm part = RenderFrames(engine, frames);
        all.insert(all.end(), part.begin(), part.end());
    };
    engine.ShortMessage(0, 0xC0, 0, 0);
    engine.ShortMessage(1, 0xC0, 33, 0);
    engine.ShortMessage(2, 0xC0, 48, 0);
    engine.ShortMessage(1, 0xB0, 10, 20);
    engine.ShortMessage(0, 0x90, 60, 100);
    engine.ShortMessage(1, 0x90, 36, 90);
    engine.ShortMessage(2, 0x90, 67, 80);
    // Channel 9 is the drum channel, where the key picks the drum and not a pitch.
    engine.ShortMessage(9, 0x90, 36, 127);
    engine.ShortMessage(9, 0x90, 42, 100);
    take(5000);
    engine.ShortMessage(9, 0x90, 38, 110);
    engine.ShortMessage(2, 0xB0, 11, 60);
    take(7001);
    engine.ShortMessage(0, 0x80, 60, 0);
    engine.ShortMessage(1, 0x80, 36, 0);
    // This note is released by a note-on with velocity 0, so the script takes both ways of ending
    // a note.
    engine.ShortMessage(2, 0x90, 67, 0);
    take(30000);
    return all;
}

TEST(ToneEngine, SameEventsGiveTheSamePcm)
{
    ToneEngine first(kRate, 16);
    ToneEngine second(kRate, 16);
    const Pcm a = PlayScript(first);
    const Pcm b = PlayScript(second);
    // Without this, two engines that are both silent would pass the comparison.
    EXPECT_GT(Peak(a), 1000);
    EXPECT_EQ(a, b);
    // A reset engine plays like a new one, as a restarted song must.
    second.Reset();
    // Holds only if Reset also clears programs, pan, expression and whatever state the voices and
    // drums keep. Anything left from the first run would change a sample.
    EXPECT_EQ(PlayScript(second), a);
}

TEST(ToneEngine, SilentUntilANoteThenSounding)
{
    ToneEngine engine(kRate, 16);
    // A volume and a program change set up the channel but must not start a voice.
    engine.ShortMessage(0, 0xB0, 7, 100);
    engine.ShortMessage(0, 0xC0, 16, 0);
    EXPECT_EQ(Peak(RenderFrames(engine, 1000)), 0);
    EXPECT_EQ(engine.ActiveVoices(), 0u);
    engine.ShortMessage(0, 0x90, 69, 100);
    EXPECT_GT(Peak(RenderFrames(engine, 1000)), 1000);
    EXPECT_EQ(engine.ActiveVoices(), 1u);
}

TEST(ToneEngine, HeldNoteSustainsAndDiesAwayAfterNoteOff)
{
    ToneEngine engine(kRate, 16);
    engine.ShortMessage(0, 0xC0, 16, 0);  // organ: full sustain
    engine.ShortMessage(0, 0x90, 60, 100);
    RenderFrames(engine, 2 * kRate);
    EXPECT_GT(Peak(RenderFrames(engine, 1000)), 1000);  // still sounding after 2 s
    engine.ShortMessage(0, 0x80, 60, 64);
    // Steps of 100 frames fix the length of the release to within 100 frames. The limit of five
    // seconds makes a voice that never ends fail the test, not hang it.
    std::uint32_t frames = 0;
    while (engine.ActiveVoices() != 0 && frames < 5 * kRate) {
        RenderFrames(engine, 100);
        frames += 100;
    }
    EXPECT_EQ(engine.ActiveVoices(), 0u);
    EXPECT_LT(frames, kRate);  // an organ's release is short
    // A voice that is no longer counted must not leave a constant level or a remainder in the
    // output.
    EXPECT_EQ(Peak(RenderFrames(engine, 1000)), 0);
}

TEST(ToneEngine, DecayingFamiliesAndDrumsDieWithoutANoteOff)
{
    struct Case {
        const char* name;
        std::uint32_t channel;
        std::uint8_t program;
        std::uint8_t key;
    };
    // The first two are melodic programs without full sustain, the other three are drums on
    // channel 9. None gets a note-off, so only the envelope can end them within the eight seconds
    // rendered below.
    const Case cases[] = {{"piano", 0, 0, 60},
                          {"guitar", 3, 24, 52},
                          {"kick", 9, 0, 36},
                          {"closed hat", 9, 0, 42},
                          {"tom", 9, 0, 45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToneEngine engine(kRate, 16);
        engine.ShortMessage(c.channel, 0xC0, c.program, 0);
        engine.ShortMessage(c.channel, 0x90, c.key, 120);
        // Measured over the first 500 frames, about 11 ms, because a short drum may be gone soon
        // after.
        EXPECT_GT(Peak(RenderFrames(engine, 500)), 500);
        RenderFrames(engine, 8 * kRate);
        EXPECT_EQ(engine.ActiveVoices(), 0u);
        EXPECT_EQ(Peak(RenderFrames(engine, 100)), 0);
    }
}

TEST(ToneEngine, PanVolumeAndExpressionShapeTheOutput)
{
    // Each call builds its own engine, so one controller's setting cannot carry over to the next.
    // The controller is sent before the note and is in force from its first sample.
    auto play = [](std::uint8_t controller, std::uint8_t value) {
        ToneEngine engine(kRate, 16);
        engine.ShortMessage(0, 0xC0, 16, 0);
        engine.ShortMessage(0, 0xB0, controller, value);
        engine.ShortMessage(0, 0x90, 60, 127);
        return RenderFrames(engine, 4000);
    };
    const Pcm centre = play(10, 64);
    // Pan 64 is the exact middle, so both sides must agree to the sample and not just roughly.
    EXPECT_EQ(PeakOf(centre, 0), PeakOf(centre, 1));
    const Pcm left = play(10, 0);
    EXPECT_GT(PeakOf(left, 0), 1000);
    EXPECT_EQ(PeakOf(left, 1), 0);
    const Pcm right = play(10, 127);
    // Hard right may leave a little on the left, but under a fiftieth of the right side. Hard
    // left, by contrast, must leave the right at exactly zero.
    EXPECT_LT(PeakOf(right, 0) * 50, PeakOf(right, 1));
    EXPECT_EQ(Peak(play(7, 0)), 0);
    EXPECT_EQ(Peak(play(11, 0)), 0);
    const int half = Peak(play(11, 64));
    // Expression 64 of 127 is about half, and the limits of 40 and 60 percent ask for a scale
    // close to linear. A squared one would give about 25 percent and fail.
    EXPECT_GT(half, Peak(centre) * 4 / 10);
    EXPECT_LT(half, Peak(centre) * 6 / 10);
}

TEST(ToneEngine, SustainPedalHoldsReleasedNotes)
{
    ToneEngine engine(kRate, 16);
    engine.ShortMessage(0, 0xC0, 16, 0);
    // The pedal goes down before the note-off, which must then be remembered and not dropped: the
    // note ends later, when the pedal comes up, with no second note-off.
    engine.ShortMessage(0, 0xB0, 64, 127);
    engine.ShortMessage(0, 0x90, 60, 100);
    engine.ShortMessage(0, 0x80, 60, 0);
    RenderFrames(engine, kRate);
    EXPECT_EQ(engine.ActiveVoices(), 1u);
    engine.ShortMessage(0, 0xB0, 64, 0);
    RenderFrames(engine, kRate);
    EXPECT_EQ(engine.ActiveVoices(), 0u);
}

TEST(ToneEngine, ChannelModeMessagesAndResetsSilence)
{
    struct Case {
        const char* name;
        bool sysEx;
        std::uint8_t controller;
        sequence::EventKind kind;
    };
    const Case cases[] = {
        {"all sound off", false, 120, sequence::EventKind::None},
        {"all notes off", false, 123, sequence::EventKind::None},
        {"GS reset", true, 0, sequence::EventKind::GsReset},
        {"GM system on", true, 0, sequence::EventKind::GmSystemOn},
    };
    // The message between its start and end marks. The GM case is sent the same bytes, so the
    // engine has to act on the kind it is given and not on the body.
    const std::uint8_t gsReset[] = {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToneEngine engine(kRate, 16);
        engine.ShortMessage(0, 0xC0, 16, 0);
        engine.ShortMessage(0, 0x90, 60, 100);
        engine.ShortMessage(0, 0x90, 64, 100);
        RenderFrames(engine, 100);
        if (c.sysEx)
            engine.SysEx(c.kind, gsReset, sizeof gsReset);
        else
            engine.ShortMessage(0, 0xB0, c.controller, 0);
        // One second leaves time for a release, so a case passes whether it cuts the notes at once
        // or lets them die away.
        RenderFrames(engine, kRate);
        EXPECT_EQ(engine.ActiveVoices(), 0u);
        EXPECT_EQ(Peak(RenderFrames(engine, 100)), 0);
    }
}

TEST(ToneEngine, MasterVolumeScalesEverything)
{
    // The volume is set before the program and the note, so those must not put it back to its
    // default.
    auto play = [](sequence::EventKind kind, std::vector<std::uint8_t> body) {
        ToneEngine engine(kRate, 16);
        engine.SysEx(kind, body.data(), static_cast<std::uint32_t>(body.size()));
        engine.ShortMessage(0, 0xC0, 16, 0);
        engine.ShortMessage(0, 0x90, 60, 127);
        return Peak(RenderFrames(engine, 4000));
    };
    // The last two bytes are the volume, low part first, so 0x7F 0x7F is the loudest setting and
    // serves as the reference for the half volume below.
    const int full = play(sequence::EventKind::MasterVolume, {0x7F, 0x7F, 0x04, 0x01, 0x7F, 0x7F});
    EXPECT_GT(full, 1000);
    EXPECT_EQ(play(sequence::EventKind::MasterVolume, {0x7F, 0x7F, 0x04, 0x01, 0x00, 0x00}), 0);
    // The value follows the address 40 00 04 and is the last byte here. The body carries no
    // checksum, so the engine cannot insist on one.
    EXPECT_EQ(play(sequence::EventKind::GsMasterVolume, {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x04, 0x00}), 0);
    const int halfXg = play(sequence::EventKind::XgMasterVolume, {0x43, 0x10, 0x4C, 0x00, 0x00, 0x04, 0x40});
    // The XG value 0x40 is 64 of 127, about half, so the peak must lie near half of the full one.
    EXPECT_GT(halfXg, full * 4 / 10);
    EXPECT_LT(halfXg, full * 6 / 10);
}

TEST(ToneEngine, ChannelsBeyondTheEngineAreIgnored)
{
    ToneEngine engine(kRate, 32);
    // An engine of 32 channels has channels 0 to 31, so 32 is the first one outside. It must be
    // ignored, not wrapped onto channel 0.
    engine.ShortMessage(32, 0x90, 60, 100);
    EXPECT_EQ(engine.ActiveVoices(), 0u);
    engine.ShortMessage(31, 0x90, 60, 100);
    EXPECT_EQ(engine.ActiveVoices(), 1u);
}

TEST(ToneEngine, ManyNotesStealVoicesWithoutLosingTheNewest)
{
    ToneEngine engine(kRate, 16);
    engine.ShortMessage(0, 0xC0, 16, 0);
    // Starts ten notes more than there are voices, each on its own key. The last key is 20 +
    // kToneVoices + 9, so kToneVoices can be at most 98 before the keys leave the MIDI range of 0
    // to 127.
    for (std::uint8_t key = 20; key < 20 + kToneVoices + 10; ++key) engine.ShortMessage(0, 0x90, key, 100);
    EXPECT_EQ(engine.ActiveVoices(), kToneVoices);
    // Releases the newest note. Had it been refused a voice, this note-off would match nothing and
    // the count below would stay at kToneVoices.
    engine.ShortMessage(0, 0x80, static_cast<std::uint8_t>(20 + kToneVoices + 9), 0);
    RenderFrames(engine, kRate);
    EXPECT_EQ(engine.ActiveVoices(), kToneVoices - 1);
}

}  // namespace
}  // namespace velmidi::synth
