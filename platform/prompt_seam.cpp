// The prompt seam: what tests ask ShowMessageBox to answer, and what it was
// asked. Prompt threads write while a test thread reads, so every access to
// the seam's state holds a small spin lock (no lock here can throw or block
// on the system). Only whether the seam is on is read without it: that is
// all a real prompt ever asks, so the module pays one load of a flag.

#include <atomic>

#include "common/text16.h"
#include "platform/prompt_seam.h"

namespace velmidi::platform {
namespace {

std::atomic_flag gLock = ATOMIC_FLAG_INIT;
std::atomic<bool> gActive{false};  // gSeam.active, readable without the lock
test::PromptSeam gSeam{false, 0, 0};
test::PromptHistory gHistory{};

class SeamLock {
public:
    SeamLock()
    {
        while (gLock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~SeamLock() { gLock.clear(std::memory_order_release); }
};

}  // namespace

namespace test {

void SetPromptSeam(const PromptSeam& seam)
{
    SeamLock lock;
    gSeam = seam;
    gActive.store(seam.active, std::memory_order_release);
}

PromptHistory GetPromptHistory()
{
    SeamLock lock;
    return gHistory;
}

void ResetPromptHistory()
{
    SeamLock lock;
    gHistory = PromptHistory{};
}

}  // namespace test

namespace seam {

bool ActivePromptSeam(test::PromptSeam* out)
{
    if (!gActive.load(std::memory_order_acquire)) return false;
    SeamLock lock;
    if (!gSeam.active) return false;
    *out = gSeam;
    return true;
}

void RecordPrompt(const char16_t* text, const char16_t* caption, std::uint32_t style)
{
    SeamLock lock;
    gHistory.shown += 1;
    common::U16CopyCut(gHistory.lastText, sizeof gHistory.lastText / sizeof(char16_t), text);
    common::U16CopyCut(gHistory.lastCaption, sizeof gHistory.lastCaption / sizeof(char16_t), caption);
    gHistory.lastStyle = style;
}

void RecordClosedFromOutside()
{
    SeamLock lock;
    gHistory.closedFromOutside += 1;
}

void RecordAnswered()
{
    SeamLock lock;
    gHistory.answered += 1;
}

}  // namespace seam
}  // namespace velmidi::platform
