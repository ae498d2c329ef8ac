#pragma once
// A minimal plug-in side of the renderer protocol for the renderer's tests,
// written against platform.h: the answer event, the request event and the
// shared memory, and the exchanges the plug-in makes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "renderer/renderer.h"
#include "support/scratch_folder.h"

namespace velmidi::testing {

// "<exeName>" in folder, linked to the renderer program this build made.
std::filesystem::path LinkRenderer(const ScratchFolder& folder, const char* exeName);
std::string UniqueLinkName();

class ProtocolClient {
public:
    static constexpr std::uint32_t kAnswered = 1;
    static constexpr std::uint32_t kWaitMs = 20000;  // a bound for a broken renderer, not a timing check

    explicit ProtocolClient(const std::string& linkName);  // creates the answer event
    ~ProtocolClient();                                     // terminates a renderer still running
    ProtocolClient(const ProtocolClient&) = delete;
    ProtocolClient& operator=(const ProtocolClient&) = delete;

    // Starts program with argv (argv[0] included) as the renderer to watch.
    bool Spawn(const std::filesystem::path& program, const std::vector<std::string>& argv);
    // 1 once the renderer has answered, 0 when its process ended first.
    std::uint32_t AwaitAnswer();
    bool Connect();            // request event and mapping, after the start-up answer
    std::uint32_t Exchange();  // set the request, await the answer
    std::uint32_t ExchangeFormat(std::uint32_t sampleRate);
    // Block requests until the renderer reports the end (or maxFrames).
    std::vector<std::int16_t> PullSong(std::uint64_t maxFrames = 44100ull * 600);
    std::vector<std::int16_t> PullBlocks(int count);
    std::uint32_t Stop();
    std::uint32_t Restart(const std::string& path);  // writes the slot, then Play
    // Stop, then the extra request without waiting, as the plug-in shuts a
    // link down; then waits for a spawned renderer to exit, true when it did.
    bool ShutDown();
    bool ProcessEnded(std::uint32_t waitMs);

    renderer::SharedBlock* Block() const { return block_; }
    std::uint8_t* View() const { return static_cast<std::uint8_t*>(view_); }
    std::size_t ViewBytes() const { return viewBytes_; }
    platform::Handle Process() const { return process_.process; }
    const std::string& LinkName() const { return link_; }

private:
    void AppendBlock(std::vector<std::int16_t>& pcm);

    std::string link_;
    char16_t answerName_[renderer::kPathUnits] = {};
    char16_t requestName_[renderer::kPathUnits] = {};
    char16_t mappingName_[renderer::kPathUnits] = {};
    platform::Handle answer_ = nullptr;
    platform::Handle request_ = nullptr;
    platform::Handle mapping_ = nullptr;
    void* view_ = nullptr;
    std::size_t viewBytes_ = 0;
    renderer::SharedBlock* block_ = nullptr;
    platform::ProcessInfo process_ = {};
};

}  // namespace velmidi::testing
