// A renderer that does not answer in time brings up the prompt (here the test
// seam answers it). The links here are given a short answer time once
// launched, so that a case waits a fraction of a second where the product
// waits 5000 ms. A
// renderer that is to answer or end while a prompt is up, or after one, does
// so on a cue the test gives once the prompt history shows it there, never
// after a time of its own: a loaded machine can hold the plug-in's side back
// for seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/test_seam.h"
#include "renderer/watchdog.h"
#include "renderer_harness.h"

namespace velmidi::renderer {
namespace {

using testing::DecoderPtr;
using testing::RenderBytes;
using Clock = std::chrono::steady_clock;

constexpr auto kGenerous = std::chrono::seconds(120);
constexpr std::uint32_t kShortAnswerTimeoutMs = 150;
// What the waits' own rounding may shave off a timeout.
constexpr auto kTimeoutSlack = std::chrono::milliseconds(10);

// Writes the renderer's cue file once the prompt history satisfies ready (or,
// so that nothing hangs, after kGenerous, when the test's checks then fail).
class Cue {
public:
    Cue(const testing::ScratchFolder& folder, std::function<bool(const platform::test::PromptHistory&)> ready)
        : thread_([&folder, ready] {
              const auto deadline = Clock::now() + kGenerous;
              while (!ready(platform::test::GetPromptHistory()) && Clock::now() < deadline)
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              folder.WriteFile("song.mid.cue", {});
          })
    {
    }
    ~Cue() { thread_.join(); }
    Cue(const Cue&) = delete;
    Cue& operator=(const Cue&) = delete;

private:
    std::thread thread_;
};

bool PromptUp(const platform::test::PromptHistory& history)
{
    return history.shown == 1;
}

bool TwoPromptsAnsweredNo(const platform::test::PromptHistory& history)
{
    return history.answered == 2;
}

std::chrono::milliseconds Timeouts(int n)
{
    return std::chrono::milliseconds(n * kShortAnswerTimeoutMs) - kTimeoutSlack;
}

class Watchdog : public testing::LeakCheckedTest {
protected:
    void SetUp() override
    {
        platform::test::ResetPromptHistory();
        LeakCheckedTest::SetUp();
        song_ = folder_.WriteFile("song.mid", {0});
    }

    DecoderPtr Launch(const std::string& fault)
    {
        renderer_ = testing::FaultyRenderer(folder_, fault);
        DecoderPtr decoder = testing::LaunchDecoder(testing::SettingsFor(renderer_), song_);
        // The start-up keeps the product's time, so that a renderer slow to
        // start on a loaded machine is not taken for a silent one.
        if (decoder != nullptr) decoder->link.answerTimeoutMs = kShortAnswerTimeoutMs;
        return decoder;
    }

    void ExpectPromptNamed(const VelmidiSinglePortDecoder& decoder)
    {
        const platform::test::PromptHistory history = platform::test::GetPromptHistory();
        char16_t want[kCommandLineUnits];
        FormatPromptText(want, kCommandLineUnits, renderer_.u16string().c_str(),
                         decoder.link.processInfo.processId);
        EXPECT_EQ(std::u16string(history.lastText), std::u16string(want));
        EXPECT_EQ(std::u16string(history.lastCaption), u"velmidi.mox");
        EXPECT_EQ(history.lastStyle, 0x42024u);
    }

    testing::ScratchFolder folder_;
    std::filesystem::path song_;
    std::filesystem::path renderer_;
};

TEST(WatchdogTime, ALinkGivesItsRendererFiveSecondsBeforeItAsks)
{
    EXPECT_EQ(RendererLink().answerTimeoutMs, 5000u);
    EXPECT_EQ(VelmidiSinglePortDecoder().link.answerTimeoutMs, 5000u);
}

TEST_F(Watchdog, YesTerminatesTheSilentRenderer)
{
    platform::test::SetPromptSeam({true, platform::kIdYes, 0});
    DecoderPtr decoder = Launch("hang");
    ASSERT_NE(decoder, nullptr);
    std::uint8_t buffer[400];
    EXPECT_EQ(decoder->Render(buffer, 100), 0u);  // the wait answers 0: the renderer has ended
    EXPECT_EQ(platform::test::GetPromptHistory().shown, 1u);
    ExpectPromptNamed(*decoder);
    EXPECT_EQ(decoder->link.WaitRenderer(), 0u);  // ended for good, no prompt
    EXPECT_EQ(platform::test::GetPromptHistory().shown, 1u);
}

TEST_F(Watchdog, NoAsksAgainAndALateAnswerStillCounts)
{
    // Prompts after one and after two answer times are both answered No; the answer that
    // comes after the second No, while the wait goes on, is taken as if it had
    // come in time.
    platform::test::SetPromptSeam({true, platform::kIdNo, 0});
    DecoderPtr decoder = Launch("answer_on_cue");
    ASSERT_NE(decoder, nullptr);
    const auto start = Clock::now();
    std::vector<std::uint8_t> bytes;
    {
        Cue cue(folder_, TwoPromptsAnsweredNo);
        bytes = RenderBytes(*decoder, 100);
    }
    EXPECT_GE(Clock::now() - start, Timeouts(2));  // each prompt waited for its timeout
    EXPECT_EQ(bytes.size(), 400u);
    const platform::test::PromptHistory history = platform::test::GetPromptHistory();
    EXPECT_EQ(history.shown, 2u);
    EXPECT_EQ(history.answered, 2u);
    EXPECT_EQ(history.closedFromOutside, 0u);
}

TEST_F(Watchdog, AnswerWhileThePromptIsUpClosesIt)
{
    platform::test::SetPromptSeam({true, platform::kIdYes, 60000});  // nobody answers in time
    DecoderPtr decoder = Launch("answer_on_cue");
    ASSERT_NE(decoder, nullptr);
    const auto start = Clock::now();
    {
        Cue cue(folder_, PromptUp);
        EXPECT_EQ(RenderBytes(*decoder, 100).size(), 400u);
    }
    EXPECT_GE(Clock::now() - start, Timeouts(1));
    const platform::test::PromptHistory history = platform::test::GetPromptHistory();
    EXPECT_EQ(history.shown, 1u);
    EXPECT_EQ(history.answered, 0u);
    EXPECT_EQ(history.closedFromOutside, 1u);
    // The renderer was not terminated: it goes on answering.
    EXPECT_EQ(RenderBytes(*decoder, 5000).size(), 20000u);
}

TEST_F(Watchdog, RendererEndingWhileThePromptIsUpClosesIt)
{
    platform::test::SetPromptSeam({true, platform::kIdNo, 60000});  // nobody answers in time
    DecoderPtr decoder = Launch("exit_on_cue");
    ASSERT_NE(decoder, nullptr);
    const auto start = Clock::now();
    std::uint8_t buffer[400];
    {
        Cue cue(folder_, PromptUp);
        EXPECT_EQ(decoder->Render(buffer, 100), 0u);
    }
    EXPECT_GE(Clock::now() - start, Timeouts(1));
    const platform::test::PromptHistory history = platform::test::GetPromptHistory();
    EXPECT_EQ(history.shown, 1u);
    EXPECT_EQ(history.answered, 0u);
    EXPECT_EQ(history.closedFromOutside, 1u);
}

TEST_F(Watchdog, RendererThatWillNotLeaveIsOfferedForTermination)
{
    platform::test::SetPromptSeam({true, platform::kIdYes, 0});
    DecoderPtr decoder = Launch("linger");
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(RenderBytes(*decoder, 100).size(), 400u);
    decoder->link.Shutdown();  // stops it, then waits for an exit that never comes
    EXPECT_EQ(platform::test::GetPromptHistory().shown, 1u);
    EXPECT_EQ(decoder->link.processInfo.process.Get(), nullptr);
}

}  // namespace
}  // namespace velmidi::renderer
