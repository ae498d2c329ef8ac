// The watchdog wait: a renderer gets answerTimeoutMs to answer, then the user
// is asked, from a thread of our own, whether to terminate it, while the wait
// goes on watching the renderer.
#include "renderer/watchdog.h"

#include "renderer/link_internal.h"

namespace velmidi::renderer {

namespace {

constexpr char16_t kPromptTextHead[] = u"\r\nProcessID=";
constexpr char16_t kPromptTextTail[] =
    u"\r\nから応答がありません。強制終了しますか?\r\n\r\n考えられる原因は以下の通りです。\r\n\r\nTimidi95."
    u"exe では動作しません。\r\nTimidiS4.exe か TimidiCP.exe をお使い下さい。\r\nTimidiS4.exe "
    u"のバージョンが古い場合は最新版にして下さい。\r\n\r\nプログラムが応答するか終了するとこの表示は自動的に"
    u"消えます。";
constexpr std::int32_t kNoAnswer = -1;           // the box was closed by us, not answered
constexpr std::uint64_t kSpinMicroseconds = 50;  // polling before a wait blocks

struct PromptOutcome {
    std::int32_t answer;
    std::uint32_t pending;  // kWaitTimeout when the user answered
};

// One prompt: shown until the user answers or one of the n handles is ready.
PromptOutcome PromptOnce(const platform::Handle* handles, std::uint32_t n, const char16_t* rendererPath,
                         std::uint32_t processId)
{
    char16_t text[kCommandLineUnits] = {};
    FormatPromptText(text, kCommandLineUnits, rendererPath, processId);
    RendererPrompt prompt = {text, kPromptCaption, platform::CreateManualResetEvent(), kPromptStyle,
                             platform::kIdNo};
    std::uint32_t threadId = 0;
    platform::Handle thread = nullptr;
    if (prompt.readyEvent != nullptr) thread = platform::StartThread(PromptThread, &prompt, &threadId);
    if (thread == nullptr) {
        // No prompt could be shown: that counts as No, and nobody would set
        // readyEvent, so it is not waited for.
        if (prompt.readyEvent != nullptr) platform::CloseHandle(prompt.readyEvent);
        return {platform::kIdNo, platform::kWaitTimeout};
    }
    platform::Handle all[3] = {handles[0], n > 1 ? handles[1] : nullptr, nullptr};
    all[n] = thread;
    PromptOutcome outcome;
    const std::uint32_t first = platform::WaitAny(all, n + 1, platform::kInfinite);
    if (first == n) {
        outcome = {prompt.answer, platform::kWaitTimeout};
    } else {
        // The queue must exist before the quit message is posted, or the box stays up.
        platform::WaitAny(&prompt.readyEvent, 1, platform::kInfinite);
        platform::PostQuit(threadId);
        outcome = {kNoAnswer, first};
    }
    platform::WaitAny(&thread, 1, platform::kInfinite);
    platform::CloseHandle(prompt.readyEvent);
    platform::CloseHandle(thread);
    return outcome;
}

// Polls for a short while before the caller blocks: an answer that comes
// within microseconds is then taken without the wake-up of a blocked thread.
std::uint32_t SpinWait(const platform::Handle* handles, std::uint32_t n)
{
    const std::uint64_t limit = platform::PerfFrequency() * kSpinMicroseconds / 1000000;
    const std::uint64_t start = platform::PerfCounter();
    std::uint32_t result;
    do result = platform::WaitAny(handles, n, 0);
    while (result == platform::kWaitTimeout && platform::PerfCounter() - start < limit);
    return result;
}

}  // namespace

void FormatPromptText(char16_t* text, std::size_t units, const char16_t* rendererPath,
                      std::uint32_t processId)
{
    NewText(text, units)
        .Append(rendererPath)
        .Append(kPromptTextHead)
        .AppendDecimal(static_cast<std::int32_t>(processId))
        .Append(kPromptTextTail);
}

std::uint32_t PromptThread(void* argument)
{
    RendererPrompt* prompt = static_cast<RendererPrompt*>(argument);
    platform::EnsureMessageQueue();
    platform::SetEvent(prompt->readyEvent);
    prompt->answer = platform::ShowMessageBox(prompt->text, prompt->caption, prompt->style);
    return 0;
}

std::uint32_t RendererLink::WaitRenderer()
{
    // Shutdown closes the answer event before its last wait, which then
    // watches the process alone.
    const platform::Handle handles[2] = {processInfo.process.Get(), answerEvent.Get()};
    const std::uint32_t n = answerEvent ? 2 : 1;
    std::uint32_t result = SpinWait(handles, n);
    if (result == platform::kWaitTimeout) result = platform::WaitAny(handles, n, answerTimeoutMs);
    while (result == platform::kWaitTimeout) {
        const PromptOutcome outcome = PromptOnce(handles, n, rendererPath, processInfo.processId);
        if (outcome.answer == platform::kIdYes) {
            platform::TerminateProcess(handles[0], 0);
            // Termination completes on its own time; seeing it through means
            // the renderer is gone (and reaped) before anyone closes its handle.
            platform::WaitAny(&handles[0], 1, kAnswerTimeoutMs);
            return 0;
        }
        if (outcome.pending != platform::kWaitTimeout) return outcome.pending;
        result = platform::WaitAny(handles, n, answerTimeoutMs);
    }
    return result;
}

}  // namespace velmidi::renderer
