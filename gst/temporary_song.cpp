// Writing a streamed song to a file of its own for the renderer.
#include "gst/temporary_song.h"

#include <atomic>

#include "host/exit_codes.h"
#include "host/text_utf.h"
#include "platform/platform.h"

namespace velmidi::gst {
namespace {

std::atomic<std::uint32_t> songsWritten{0};

// Tried in turn until one is new: a name that another element or process
// took already is left alone.
constexpr int kNameAttempts = 16;

}  // namespace

TemporarySong::TemporarySong(const std::vector<std::uint8_t>& bytes)
{
    char16_t folder[260] = {};
    const std::uint32_t length = platform::TempFolder(folder, 260);
    if (length == 0 || length >= 260)
        throw host::HostError(host::ExitCode::OutputFailed,
                              "no temporary folder to hold the streamed song in; set TMPDIR.");
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = "velmidi-gst-" + std::to_string(platform::CurrentProcessId()) + "-" +
                                 std::to_string(songsWritten++) + "-" +
                                 std::to_string(platform::PerfCounter() & 0xFFFFFF) + ".mid";
        std::u16string path = std::u16string(folder) + host::ToUtf16(name);
        switch (platform::WriteNewFile(path.c_str(), bytes.data(), bytes.size())) {
            case platform::NewFileResult::Written:
                path16_ = std::move(path);
                path_ = host::ToUtf8(path16_);
                return;
            case platform::NewFileResult::Exists:
                continue;
            case platform::NewFileResult::Failed:
                platform::DeleteFile(path.c_str());
                throw host::HostError(host::ExitCode::OutputFailed, "cannot write the streamed song to " +
                                                                        host::ToUtf8(path) +
                                                                        "; check the free space and TMPDIR.");
        }
    }
    throw host::HostError(host::ExitCode::OutputFailed,
                          "no free name for the streamed song in " + host::ToUtf8(folder) + ".");
}

TemporarySong::~TemporarySong()
{
    platform::DeleteFile(path16_.c_str());
}

}  // namespace velmidi::gst
