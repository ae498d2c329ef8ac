// The time from a seek to the first block after it, for one song and a list
// of targets: through the loaded plug-in (moved by the renderers' own seek,
// or pulled up to the target and dropped, as a host without the seek must),
// or through the velmididec element of a build's folder, as a player seeks.
// Each target is timed on a song freshly opened and played one block in, so
// that nothing rendered before counts for a later target.
// usage: seek_latency plugin move|pull BIN-DIR SONG SECONDS...
//        seek_latency element BIN-DIR SONG SECONDS...
// The element is loaded from GST_PLUGIN_PATH, which the caller points at
// BIN-DIR; the renderer's engine comes from VELMIDI_ENGINE and VELMIDI_SOUNDFONT.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "hosting/host_objects.h"
#include "hosting/plugin_loader.h"
#include "hosting/settings_store.h"
#include "hosting/song_read.h"
#include "mox/velmidi.h"

namespace fs = std::filesystem;
namespace host = velmidi::host;
namespace mox = velmidi::mox;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t kBlockFrames = 2048;  // what velmidi render asks for at a time

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One fresh decoder per target: Seek, or MoveTo, then the first block.
double PluginSeek(const fs::path& bin, const fs::path& song, bool move, double targetSeconds)
{
    host::SettingsStore store(fs::path{});
    store.Override("TimidiCPPath", (bin / "TimidiS4.exe").string());
    host::LoadedPlugin plugin(bin / "velmidi.mox", &store);
    host::SongFile file(host::ReadSongFile(song), fs::absolute(song).string());
    mox::SoundInfo requested{};
    requested.size = sizeof requested;
    mox::IMoxDecoder* decoder = nullptr;
    plugin.Module()->Open(&requested, &file, nullptr, &decoder);
    if (decoder == nullptr) throw std::runtime_error("Open gave no decoder for " + song.string());
    const mox::SoundInfo* info = nullptr;
    decoder->Select(1, &info, nullptr, 0);
    const std::size_t frameBytes = std::size_t{info->bitsPerSample == mox::kFloat64Bits
                                                   ? 8u
                                                   : static_cast<std::uint32_t>(info->bitsPerSample) / 8} *
                                   info->channels;
    std::vector<std::uint8_t> block(kBlockFrames * frameBytes);
    decoder->Render(block.data(), kBlockFrames);
    const auto target = static_cast<std::uint64_t>(targetSeconds * info->sampleRate);

    const Clock::time_point start = Clock::now();
    if (move) {
        mox::IVelmidiExactSeek* seek = nullptr;
        if (decoder->QueryInterface(&mox::kIidIVelmidiExactSeek, reinterpret_cast<void**>(&seek)) !=
            mox::S_OK)
            throw std::runtime_error("this velmidi.mox offers no exact seek");
        std::uint64_t reached = 0;
        const mox::MoxStatus status = seek->MoveTo(target, &reached);
        seek->Release();
        if (status != mox::S_OK) throw std::runtime_error("the renderer cannot seek");
    } else {
        std::uint64_t position = decoder->Seek(target, 0);
        while (position < target) {
            const auto want =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(target - position, kBlockFrames));
            const std::uint32_t got = decoder->Render(block.data(), want);
            if (got == 0) break;
            position += got;
        }
    }
    const std::uint32_t got = decoder->Render(block.data(), kBlockFrames);
    const double took = SecondsSince(start);
    decoder->Release();
    if (got == 0) throw std::runtime_error("no block after the seek");
    return took;
}

GstSample* PullAt(GstElement* sink, GstClockTime atLeast)
{
    for (;;) {
        GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
        if (sample == nullptr) throw std::runtime_error("the stream ended before the target");
        const GstClockTime pts = GST_BUFFER_PTS(gst_sample_get_buffer(sample));
        if (pts != GST_CLOCK_TIME_NONE && pts >= atLeast) return sample;
        gst_sample_unref(sample);
    }
}

// The song played into an appsink that holds a few blocks, as a player's
// sink does; the seek is the one gst-play-1.0 makes.
double ElementSeek(const fs::path& song, double targetSeconds)
{
    const std::string description =
        "filesrc location=\"" + song.string() + "\" ! velmididec ! appsink name=out sync=false max-buffers=4";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (pipeline == nullptr) throw std::runtime_error(error != nullptr ? error->message : "no pipeline");
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    gst_sample_unref(PullAt(sink, 0));
    const auto target = static_cast<GstClockTime>(targetSeconds * GST_SECOND);

    const Clock::time_point start = Clock::now();
    gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                            static_cast<gint64>(target));
    gst_sample_unref(PullAt(sink, target));
    const double took = SecondsSince(start);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return took;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string usage =
        "usage: seek_latency plugin move|pull BIN-DIR SONG SECONDS...\n"
        "       seek_latency element BIN-DIR SONG SECONDS...\n";
    const std::string through = argc > 1 ? argv[1] : "";
    const int first = through == "plugin" ? 5 : 4;
    if ((through != "plugin" && through != "element") || argc <= first) {
        std::fputs(usage.c_str(), stderr);
        return 2;
    }
    try {
        if (through == "element") gst_init(&argc, &argv);
        for (int i = first; i < argc; ++i) {
            const double target = std::atof(argv[i]);
            const double took = through == "element"
                                    ? ElementSeek(argv[3], target)
                                    : PluginSeek(argv[3], argv[4], std::string(argv[2]) == "move", target);
            std::printf("%g %.4f\n", target, took);
            std::fflush(stdout);
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "seek_latency: %s\n", error.what());
        return 1;
    }
}
