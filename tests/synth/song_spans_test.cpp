// Span rendering: an engine that takes a whole span at once, its messages
// queued at their offsets, hears every message on the frame a render cut at
// every event gives it, sounds the same and ends the song on the same frame.

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "support/smf_builder.h"
#include "synth/song_player.h"

namespace velmidi::synth {
namespace {

using namespace velmidi::testing;
using renderer::RendererKind;

using Heard =
    std::tuple<std::uint64_t, std::uint32_t, std::uint8_t, std::uint8_t>;  // frame, channel, status, key

// Records what arrives and when; sounds (a constant level) while notes are held.
class TimelineEngine final : public SynthEngine {
public:
    // Stamps each message with the frames rendered so far, so two runs agree only if every message
    // came on the same frame and in the same order. The held count decides whether Render writes
    // sound or silence, and it stops at zero.
    void ShortMessage(std::uint32_t channel, std::uint8_t status, std::uint8_t data1,
                      std::uint8_t data2) override
    {
        heard.emplace_back(frame, channel, static_cast<std::uint8_t>(status & 0xF0), data1);
        if ((status & 0xF0) == 0x90 && data2 != 0)
            ++held;
        else if (((status & 0xF0) == 0x80 || (status & 0xF0) == 0x90) && held > 0)
            --held;
    }
    // A SysEx goes into the same list, so its order among the notes is compared as well. Channel
    // 0xFFFF sets it apart from the channel messages, and its length, cut to eight bits, takes the
    // place of the key. Kind and body are ignored.
    void SysEx(sequence::EventKind, const std::uint8_t*, std::uint32_t length) override
    {
        heard.emplace_back(frame, 0xFFFF, 0xF0, static_cast<std::uint8_t>(length));
    }
    // With zero frames nothing is written and the clock stands still, which SpanEngine::EndSpan
    // relies on when several messages share an offset.
    void Render(std::int16_t* out, std::uint32_t frames) override
    {
        for (std::uint32_t i = 0; i < 2 * frames; ++i) out[i] = held ? 1000 : 0;
        frame += frames;
    }
    std::uint32_t ActiveVoices() const override { return held; }
    void Reset() override {}
    std::uint32_t ChannelCount() const override { return 256; }
    const char* Name() const override { return "timeline"; }

    std::uint64_t frame = 0;
    std::uint32_t held = 0;
    std::vector<Heard> heard;
};

// The same engine behind span rendering: messages queued in a span reach it
// at their offsets when the span is rendered.
class SpanEngine final : public SynthEngine {
public:
    // Outside a span a message goes straight to the inner engine; inside one it waits, marked with
    // the offset last given to SpanAt.
    void ShortMessage(std::uint32_t channel, std::uint8_t status, std::uint8_t data1,
                      std::uint8_t data2) override
    {
        if (!spanning_) return inner.ShortMessage(channel, status, data1, data2);
        queued_.push_back({offset_, channel, status, data1, data2, 0, false});
    }
    void SysEx(sequence::EventKind kind, const std::uint8_t* body, std::uint32_t length) override
    {
        if (!spanning_) return inner.SysEx(kind, body, length);
        // The body is not kept, only its length, which is all that the inner engine records.
        queued_.push_back({offset_, 0, 0, 0, 0, length, true});
    }
    void Render(std::int16_t* out, std::uint32_t frames) override { inner.Render(out, frames); }
    // Tells the player that it may hand over a whole span through BeginSpan, SpanAt and EndSpan.
    bool RendersSpans() const override { return true; }
    // The offset goes back to 0, so messages queued before any SpanAt belong to the first frame of
    // the span.
    void BeginSpan() override
    {
        spanning_ = true;
        offset_ = 0;
        ++spans;
    }
    void SpanAt(std::uint32_t offset) override { offset_ = offset; }
    // Renders up to each queued offset, passes the message on, and renders the remainder after the
    // last one. A span of 64 frames with messages at 10, 10 and 40 becomes renders of 10, 0, 30
    // and 24 frames.
    void EndSpan(std::int16_t* out, std::uint32_t frames) override
    {
        spanning_ = false;
        std::uint32_t done = 0;
        for (const Queued& q : queued_) {
            // Equal offsets are fine, but a smaller one would wrap the unsigned subtraction below.
            // ASSERT leaves the function before that can happen.
            ASSERT_GE(q.offset, done) << "offsets go back in a span";
            // An offset equal to frames is already the first frame of the next span, hence
            // strictly less.
            ASSERT_LT(q.offset, frames) << "a message beyond its span";
            inner.Render(out + 2 * done, q.offset - done);
            done = q.offset;
            if (q.sysEx)
                inner.SysEx(sequence::EventKind::GsReset, nullptr, q.length);
            else
                inner.ShortMessage(q.channel, q.status, q.data1, q.data2);
        }
        // Emptied here, or the next span would send the same messages again.
        queued_.clear();
        inner.Render(out + 2 * done, frames - done);
    }
    std::uint32_t ActiveVoices() const override { return inner.ActiveVoices(); }
    void Reset() override {}
    std::uint32_t ChannelCount() const override { return 256; }
    const char* Name() const override { return "spans"; }

    // Public, so that a test can read the timeline that the queued messages finally reached.
    TimelineEngine inner;
    int spans = 0;

private:
    // sysEx tells which fields count: length for a SysEx, the channel, status and data bytes
    // otherwise. The braces in push_back fill the fields in this order.
    struct Queued {
        std::uint32_t offset, channel;
        std::uint8_t status, data1, data2;
        std::uint32_t length;
        bool sysEx;
    };
    bool spanning_ = false;
    std::uint32_t offset_ = 0;
    std::vector<Queued> queued_;
};

// Division 500 at 500000 us a quarter: one tick is one millisecond.
Bytes OneTrackSong(const Bytes& events)
{
    Bytes track = Concat({Delta(0), Tempo(500000), events, Delta(0), EndOfTrack()});
    return SmfBuilder(0, 500).Track(track).Build();
}

// Notes every stepMs on four channels for count steps, each let go after holdMs.
Bytes Busy(int count, int stepMs, int holdMs)
{
    // A step starts with its note-on, lets go after holdMs and ends with a volume change at
    // stepMs. holdMs must not be greater than stepMs, or the difference turns negative and the
    // cast makes it a huge delta. Keys run from 40 to 79 and then start over.
    Bytes events;
    for (int i = 0; i < count; ++i) {
        const auto ch = static_cast<std::uint8_t>(i % 4);
        const auto key = static_cast<std::uint8_t>(40 + i % 40);
        const Bytes step = Concat({Delta(0), NoteOn(ch, key, 90), Delta(static_cast<std::uint32_t>(holdMs)),
                                   NoteOff(ch, key), Delta(static_cast<std::uint32_t>(stepMs - holdMs)),
                                   Control(ch, 7, static_cast<std::uint8_t>(i % 128))});
        events.insert(events.end(), step.begin(), step.end());
    }
    return events;
}

struct Played {
    std::vector<std::int16_t> pcm;
    std::vector<Heard> heard;
};

// engine is what the player drives and timeline is where the messages end up: the same object for
// the cut render, the inner engine for the span render.
Played Play(SynthEngine* engine, TimelineEngine* timeline, const Bytes& smf, std::uint32_t block)
{
    SongPlayer player(RendererKind::TimidiS4);
    std::string error;
    // EXPECT and not ASSERT, because this function returns a value.
    EXPECT_TRUE(player.LoadBytes(smf.data(), static_cast<std::uint32_t>(smf.size()), &error)) << error;
    player.Start(engine, 44100);
    Played played;
    std::vector<std::int16_t> pcm(2 * block);
    while (player.Playing()) {
        const std::uint32_t got = player.Render(pcm.data(), block);
        played.pcm.insert(played.pcm.end(), pcm.begin(), pcm.begin() + 2 * got);
    }
    played.heard = timeline->heard;
    return played;
}

TEST(SongSpans, ASpanEngineHearsAndSoundsAsARenderCutAtEveryEvent)
{
    struct Case {
        const char* name;
        Bytes smf;
    };
    // The first song lasts 400 * 7 = 2800 ms, about seven and a half blocks of 16384 frames. In
    // the second, the note on channel 5 is never let go and sounds on into the tail. In the last,
    // both messages share offset 0, so their order within one frame counts.
    const Case cases[] = {
        {"busy notes across the blocks", OneTrackSong(Busy(400, 7, 3))},
        {"a note held into the tail", OneTrackSong(Concat({Busy(50, 20, 10), Delta(0), NoteOn(5, 60, 100),
                                                           Delta(300), Control(5, 10, 1)}))},
        {"a reset between the notes",
         OneTrackSong(Concat({Busy(30, 11, 5), Delta(0), SysEx(GsResetMessage()), Busy(30, 13, 6)}))},
        {"silence before the last event",
         OneTrackSong(Concat({Busy(20, 9, 4), Delta(2000), Control(1, 7, 100)}))},
        {"events on the first frame only",
         OneTrackSong(Concat({Delta(0), NoteOn(0, 60, 100), Delta(0), NoteOff(0, 60)}))},
    };
    for (const Case& c : cases) {
        // The largest block takes in many events at once, while 64 frames are about 1.5 ms,
        // shorter than any hold time in these songs, so many blocks hold no event at all.
        for (std::uint32_t block : {16384u, 1000u, 64u}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", blocks of " << block);
            TimelineEngine cut;
            const Played want = Play(&cut, &cut, c.smf, block);
            SpanEngine spans;
            const Played got = Play(&spans, &spans.inner, c.smf, block);
            // Two empty lists would compare equal and prove nothing.
            ASSERT_FALSE(want.heard.empty());
            EXPECT_EQ(got.heard, want.heard);
            EXPECT_EQ(got.pcm.size(), want.pcm.size());
            EXPECT_TRUE(got.pcm == want.pcm);
            // One span a block at most, however many events there are.
            EXPECT_LE(static_cast<std::size_t>(spans.spans), want.pcm.size() / (2 * block) + 1);
        }
    }
}

}  // namespace
}  // namespace velmidi::synth
