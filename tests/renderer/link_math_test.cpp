// The rate asked of a renderer, the start position and the prompt's text.
#include <gtest/gtest.h>

#include <string>

#include "renderer/link_internal.h"
#include "renderer/watchdog.h"
#include "support/printable.h"

namespace velmidi::renderer {
namespace {

// A negative setting fixes the rate at its absolute value, so -48000 stays 48000 though the host
// asks for 44100. With a playable positive setting the host's request decides, and 0 from the host
// leaves the setting in force. A setting that is neither 44100 nor 48000 in size falls back to
// 44100, even when the host asks for 48000.
TEST(SampleRateChoice, FollowsKindSettingAndHostRequest)
{
    struct Case {
        const char* name;
        RendererKind kind;
        std::int32_t setting;
        std::uint32_t requested;
        std::uint32_t want;
    };
    // The host's rate is compared with 48000: at or above it the answer is 48000, below it 44100,
    // so 47999 and 32000 both give 44100 and the second overrides a setting of 48000. 0xFFFFFFFF
    // would be -1 as a signed number and wrongly fall below the limit.
    const Case cases[] = {
        {"TimidiCP ignores setting and host", RendererKind::TimidiCP, 48000, 96000, 44100},
        {"TimidiCP ignores a fixed setting", RendererKind::TimidiCP, -48000, 0, 44100},
        {"fixed 48000 ignores the host", RendererKind::TimidiS4, -48000, 44100, 48000},
        {"fixed 44100 ignores the host", RendererKind::TimidiS4, -44100, 48000, 44100},
        {"no host preference takes 44100", RendererKind::TimidiS4, 44100, 0, 44100},
        {"no host preference takes 48000", RendererKind::TimidiS4, 48000, 0, 48000},
        {"host 96000 gets 48000", RendererKind::TimidiS4, 44100, 96000, 48000},
        {"host 48000 gets 48000", RendererKind::TimidiS4, 44100, 48000, 48000},
        {"host 47999 gets 44100", RendererKind::TimidiS4, 44100, 47999, 44100},
        {"host 32000 gets 44100", RendererKind::TimidiS4, 48000, 32000, 44100},
        {"host rate compared unsigned", RendererKind::TimidiS4, 44100, 0xFFFFFFFFu, 48000},
        {"unplayable setting becomes 44100", RendererKind::TimidiS4, 32000, 0, 44100},
        {"unplayable fixed setting becomes 44100", RendererKind::TimidiS4, -22050, 0, 44100},
        {"zero setting becomes 44100", RendererKind::TimidiS4, 0, 48000, 44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SampleRateToAsk(c.kind, c.setting, c.requested), c.want);
    }
}

// Whatever the plug-in asks, a renderer of that kind plays as asked: the
// format exchange never settles on a rate the plug-in did not choose.
TEST(SampleRateChoice, WhatThePluginAsksTheRendererDelivers)
{
    // The lists mix playable, unplayable, fixed and zero settings with host rates on both sides of
    // 48000. Crossed with both kinds they give 2 * 8 * 7 = 112 combinations.
    const std::int32_t settings[] = {44100, 48000, -44100, -48000, 0, 32000, -22050, 96000};
    const std::uint32_t hostRates[] = {0, 8000, 44100, 47999, 48000, 96000, 0xFFFFFFFFu};
    for (RendererKind kind : {RendererKind::TimidiCP, RendererKind::TimidiS4}) {
        for (std::int32_t setting : settings) {
            for (std::uint32_t hostRate : hostRates) {
                SCOPED_TRACE(std::to_string(setting) + " " + std::to_string(hostRate));
                const std::uint32_t asked = SampleRateToAsk(kind, setting, hostRate);
                EXPECT_TRUE(PlaysSampleRate(kind, asked));
                // Being playable is not enough: the delivered rate must also equal the asked one,
                // or the two sides would count frames at different rates.
                EXPECT_EQ(SampleRateToDeliver(kind, asked), asked);
            }
        }
    }
}

// The count is startMs * sampleRate / 1000, rounded down: 1 ms at 44100 Hz is 44.1 frames and
// gives 44.
TEST(StartPosition, CountsFramesBeforeTheFirstNote)
{
    struct Case {
        const char* name;
        std::uint32_t startMs;
        std::uint32_t sampleRate;
        std::uint64_t want;
    };
    // In the last row the product is about 1.03e14 before the division, far beyond 32 bits. The
    // ull suffix makes the expected value 64-bit as well, 103079215056 frames.
    const Case cases[] = {
        {"1500 ms at 44100", 1500, 44100, 66150},
        {"1500 ms at 48000", 1500, 48000, 72000},
        {"remainder dropped", 1, 44100, 44},
        {"no offset", 0, 48000, 0},
        {"no 32-bit overflow", 0x7FFFFFFFu, 48000, 0x7FFFFFFFull * 48000 / 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StartFrames(c.startMs, c.sampleRate), c.want);
    }
}

// The 1500 ms offset becomes either bytes of silence still to deliver or a starting position, not
// both. At 44100 Hz it is 66150 frames, which is 264600 bytes at 4 bytes a frame; 24-bit stereo
// takes 6 bytes a frame. Owed silence starts the position at 0, while skipped silence starts it at
// the first note.
TEST(StartPosition, SilenceOrPositionDependsOnSkipSilence)
{
    struct Case {
        const char* name;
        std::int32_t skipSilence;
        std::uint32_t bitsPerSample;
        std::uint32_t sampleRate;
        std::uint32_t wantSilence;
        std::uint64_t wantPosition;
    };
    const Case cases[] = {
        {"16-bit silence owed", 0, 16, 44100, 264600, 0},
        {"16-bit silence skipped", 1, 16, 44100, 0, 66150},
        {"24-bit silence owed", 0, 24, 48000, 72000 * 6, 0},
        {"24-bit silence skipped", 1, 24, 48000, 0, 72000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RendererLink link;
        link.startOffsetMs = 1500;
        link.skipSilence = c.skipSilence;
        // The position and the block remainder start with leftover values, so the checks below
        // fail if the reset does not overwrite them.
        link.positionFrames = 999;
        link.blockRemaining = 17;
        ResetStartPosition(link, c.bitsPerSample, c.sampleRate);
        EXPECT_EQ(link.silenceBytesLeft, c.wantSilence);
        EXPECT_EQ(link.positionFrames, c.wantPosition);
        EXPECT_EQ(link.blockRemaining, 0u);
        EXPECT_EQ(link.blockCursor, nullptr);
    }
}

TEST(StartPosition, SilenceTooLongForItsCounterStaysWholeFrames)
{
    // A first note some 4 hours in, at 48000 Hz 24-bit, owes more bytes than
    // 32 bits count: the silence is held at whole frames rather than wrapped.
    const std::uint32_t bytes = SilenceBytes(6, StartFrames(15'000'000, 48000));
    // The true need is 720000000 frames * 6 = 4320000000 bytes, which would wrap to 25032704.
    // These two checks together admit a single value, 4294967292, the largest multiple of 6 that
    // fits in 32 bits.
    EXPECT_EQ(bytes % 6, 0u);
    EXPECT_GT(bytes, 0xFFFFFFFFu - 6);
    // A length that fits is passed through unchanged: 66150 * 4 = 264600.
    EXPECT_EQ(SilenceBytes(4, 66150), 264600u);
}

TEST(Prompt, TextNamesTheRendererAndItsProcessId)
{
    char16_t text[kCommandLineUnits];
    FormatPromptText(text, kCommandLineUnits, u"C:\\Timidi95\\TimidiCP.exe", 4242);
    // The whole text is compared, so a changed line break or a process id not written in decimal
    // fails as well.
    const std::u16string want =
        u"C:\\Timidi95\\TimidiCP.exe\r\nProcessID=4242\r\n"
        u"から応答がありません。強制終了しますか?\r\n\r\n"
        u"考えられる原因は以下の通りです。\r\n\r\n"
        u"Timidi95.exe では動作しません。\r\n"
        u"TimidiS4.exe か TimidiCP.exe をお使い下さい。\r\n"
        u"TimidiS4.exe のバージョンが古い場合は最新版にして下さい。\r\n\r\n"
        u"プログラムが応答するか終了するとこの表示は自動的に消えます。";
    EXPECT_EQ(std::u16string(text), want) << testing::Printable(text);
}

TEST(Prompt, IsATaskModalTopmostYesNoQuestionCaptionedWithThePlugIn)
{
    // The value is the sum of the Windows message box flags topmost 0x40000, task modal 0x2000,
    // question icon 0x20 and Yes/No buttons 0x4.
    EXPECT_EQ(kPromptStyle, 0x42024u);
    EXPECT_EQ(std::u16string(kPromptCaption), u"velmidi.mox");
}

}  // namespace
}  // namespace velmidi::renderer
