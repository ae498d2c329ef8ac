// The test-side plug-in of the renderer protocol.

#include "protocol_client.h"

#include <atomic>
#include <cstring>

#include "common/text16.h"
#include "support/code_page_text.h"
#include "support/program_link.h"

namespace velmidi::testing {
namespace {

namespace fs = std::filesystem;
using renderer::RendererCommand;

// Plays the plug-in's part against a renderer, either a spawned process or a server on a thread of
// the test's own process. One link name yields the names of the answer event, the request event
// and the shared mapping. The answer event is created first, the renderer is started, and Connect
// follows its first answer. After that, data passes through the shared block: a call writes its
// fields, sets the request event and waits for the answer. Whether process_ holds a handle decides
// how waiting, connecting and ending work.
std::atomic<std::uint32_t> counter{0};

// Widens the link byte by byte, which is right only for ASCII names such as those UniqueLinkName
// makes.
void FormatName(char16_t* out, const char16_t* prefix, const std::string& link)
{
    out[0] = 0;  // the builder appends to what the buffer holds
    common::Text16Builder name(out, renderer::kPathUnits);
    name.Append(prefix);
    for (char c : link) name.Append(static_cast<char16_t>(c));
}

}  // namespace

fs::path LinkRenderer(const ScratchFolder& folder, const char* exeName)
{
    return LinkProgram(fs::path(VELMIDI_RENDERER_DIR) / "TimidiCP.exe", folder.Path() / exeName);
}

// The process id keeps parallel test programs apart, the counter keeps calls within one program
// apart, and the clock value tells a reused process id from its earlier owner.
std::string UniqueLinkName()
{
    return "synthtest_" + std::to_string(platform::CurrentProcessId()) + "_" +
           std::to_string(counter.fetch_add(1)) + "_" + std::to_string(platform::PerfCounter());
}

ProtocolClient::ProtocolClient(const std::string& linkName) : link_(linkName)
{
    FormatName(answerName_, renderer::kAnswerEventPrefix, link_);
    FormatName(requestName_, renderer::kRequestEventPrefix, link_);
    FormatName(mappingName_, renderer::kMappingPrefix, link_);
    // Created here so that it exists before any renderer is given the link name. Auto-reset means
    // one wait uses up one answer.
    answer_ = platform::CreateAutoResetEvent(answerName_);
}

ProtocolClient::~ProtocolClient()
{
    // The process is ended and waited for before its handle is closed and before the link's
    // objects are removed.
    if (process_.process) {
        if (!ProcessEnded(0)) platform::TerminateProcess(process_.process, 1);
        ProcessEnded(kWaitMs);
        platform::CloseHandle(process_.process);
        if (process_.thread) platform::CloseHandle(process_.thread);
    }
    if (view_) platform::UnmapView(view_, viewBytes_);
    if (mapping_) platform::CloseHandle(mapping_);
    if (request_) platform::CloseHandle(request_);
    if (answer_) platform::CloseHandle(answer_);
    // The constructor filled all three names, so this also works when Connect was never called or
    // failed.
    platform::RemoveObjectName(answerName_);
    platform::RemoveObjectName(requestName_);
    platform::RemoveObjectName(mappingName_);
}

// Passes the arguments in two forms, a quoted command line and an array. For {"a.exe", "/c"} the
// line is "a.exe" "/c" with a trailing space.
bool ProtocolClient::Spawn(const fs::path& program, const std::vector<std::string>& argv)
{
    std::vector<std::u16string> wide;
    std::u16string line;
    for (const std::string& a : argv) {
        wide.push_back(FromCodePage(a));
        line += u"\"" + wide.back() + u"\" ";
    }
    // Taken only once wide has stopped growing: push_back may move the strings, and a short string
    // keeps its characters inside the object, so earlier pointers would dangle.
    std::vector<const char16_t*> pointers;
    for (const std::u16string& w : wide) pointers.push_back(w.c_str());
    const std::u16string path = FromCodePage(program.string());
    return platform::SpawnHidden(path.c_str(), line.c_str(), pointers.data(),
                                 static_cast<int>(pointers.size()), &process_);
}

std::uint32_t ProtocolClient::AwaitAnswer()
{
    if (process_.process) {
        // The order fixes the result: index 0 is the process, index 1 is the answer and equals
        // kAnswered.
        const platform::Handle waits[2] = {process_.process, answer_};
        return platform::WaitAny(waits, 2, kWaitMs);
    }
    const platform::Handle waits[1] = {answer_};
    // With no process to watch the answer is index 0, so it is mapped to kAnswered and everything
    // else to 0.
    return platform::WaitAny(waits, 1, kWaitMs) == 0 ? kAnswered : 0;
}

bool ProtocolClient::Connect()
{
    request_ = platform::OpenEvent(requestName_);
    // A server on a thread of ours made its mapping in this very process.
    platform::Handle self =
        process_.process ? nullptr : platform::OpenProcessForWait(platform::CurrentProcessId());
    mapping_ = platform::OpenMapping(mappingName_, process_.process ? process_.process : self);
    if (self) platform::CloseHandle(self);
    if (mapping_) view_ = platform::MapView(mapping_, &viewBytes_);
    block_ = static_cast<renderer::SharedBlock*>(view_);
    // On failure the handles opened so far stay for the destructor. The exchange methods use
    // block_ unchecked, so they need a true result first.
    return request_ && view_ && viewBytes_ >= sizeof(renderer::SharedBlock);
}

std::uint32_t ProtocolClient::Exchange()
{
    platform::SetEvent(request_);
    return AwaitAnswer();
}

std::uint32_t ProtocolClient::ExchangeFormat(std::uint32_t sampleRate)
{
    block_->sampleRate = sampleRate;
    block_->formatFlags = renderer::kFormatFlagsAsked;
    return Exchange();
}

void ProtocolClient::AppendBlock(std::vector<std::int16_t>& pcm)
{
    // Checked as the plug-in must: never past the view.
    const std::uint64_t end = std::uint64_t{block_->dataOffset} + block_->dataLength;
    if (end > viewBytes_) return;
    const std::size_t old = pcm.size();
    pcm.resize(old + block_->dataLength / 2);
    // Whole samples only: a length of 7 bytes adds 3 samples and copies 6 bytes.
    std::memcpy(pcm.data() + old, View() + block_->dataOffset, block_->dataLength / 2 * 2);
}

std::vector<std::int16_t> ProtocolClient::PullSong(std::uint64_t maxFrames)
{
    std::vector<std::int16_t> pcm;
    // The command is tested before each exchange, so the block that arrives together with Stop is
    // still kept. Two samples make a frame, and since the limit is tested between blocks the
    // result may run past maxFrames.
    while (block_->command != static_cast<std::int32_t>(RendererCommand::Stop) &&
           pcm.size() / 2 < maxFrames) {
        if (Exchange() != kAnswered) break;
        AppendBlock(pcm);
    }
    return pcm;
}

std::vector<std::int16_t> ProtocolClient::PullBlocks(int count)
{
    std::vector<std::int16_t> pcm;
    for (int i = 0; i < count && block_->command != static_cast<std::int32_t>(RendererCommand::Stop); ++i) {
        if (Exchange() != kAnswered) break;
        AppendBlock(pcm);
    }
    return pcm;
}

std::uint32_t ProtocolClient::Stop()
{
    block_->command = static_cast<std::int32_t>(RendererCommand::Stop);
    return Exchange();
}

std::uint32_t ProtocolClient::Restart(const std::string& path)
{
    char* slot = reinterpret_cast<char*>(View() + block_->nameOffset);
    // Clearing the whole slot removes the rest of a longer earlier name, and copying at most
    // kNameSlotBytes - 1 bytes leaves a terminating zero.
    std::memset(slot, 0, renderer::kNameSlotBytes);
    std::memcpy(slot, path.data(), std::min<std::size_t>(path.size(), renderer::kNameSlotBytes - 1));
    block_->command = static_cast<std::int32_t>(RendererCommand::Play);
    return Exchange();
}

bool ProtocolClient::ShutDown()
{
    // The answer is ignored, as the renderer may already be gone.
    Stop();
    platform::SetEvent(request_);
    return ProcessEnded(kWaitMs);
}

bool ProtocolClient::ProcessEnded(std::uint32_t waitMs)
{
    // With no spawned process this is false, so ShutDown also returns false for a server on a
    // thread, whose end the test must observe by joining it.
    if (!process_.process) return false;
    return platform::WaitAny(&process_.process, 1, waitMs) == 0;
}

}  // namespace velmidi::testing
