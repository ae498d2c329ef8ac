// Sharing processors out: the renderers a process runs at once count one
// another as the children of one parent running one program.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "child_process.h"

namespace velmidi::platform {
namespace {

using testing::ReadWhole;
using testing::ScratchPath;
using testing::StartChild;
using testing::Utf16;

constexpr std::uint32_t kGenerousMs = 30000;

TEST(ProcessorsTest, ChildrenOfOneProgramCountOneAnother)
{
    EXPECT_GE(UsableProcessorCount(), 1u);
    // This test's own program is another one: it does not count.
    for (int children : {1, 3}) {
        SCOPED_TRACE(children);
        const std::filesystem::path go = ScratchPath("siblings-go");
        std::vector<std::filesystem::path> outs;
        std::vector<ProcessInfo> started;
        for (int i = 0; i < children; ++i) {
            outs.push_back(ScratchPath("siblings-out"));
            ProcessInfo info{};
            ASSERT_TRUE(StartChild({u"siblings", Utf16(go.string()), Utf16(outs.back().string())}, &info));
            started.push_back(info);
        }
        std::ofstream(go).put('1');
        // Each stays until all have counted, so that none counts fewer.
        for (const auto& out : outs) {
            for (int wait = 0; wait < 3000 && !std::filesystem::exists(out); ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::ofstream(go.string() + ".leave").put('1');
        for (std::size_t i = 0; i < started.size(); ++i) {
            EXPECT_EQ(WaitAny(&started[i].process, 1, kGenerousMs), 0u);
            CloseHandle(started[i].process);
            if (started[i].thread != nullptr) CloseHandle(started[i].thread);
            EXPECT_EQ(ReadWhole(outs[i]), std::to_string(children));
            std::filesystem::remove(outs[i]);
        }
        std::filesystem::remove(go);
        std::filesystem::remove(go.string() + ".leave");
    }
}

}  // namespace
}  // namespace velmidi::platform
