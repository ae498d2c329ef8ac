// Start-up through the loaded plug-in with the renderer on FluidSynth: the
// time from Open to the first rendered block, as a player waits for it at
// every song start, and from a backward Seek (a restart) to the next block.
// One-port songs take the direct path (TimidiS4), busier ones are split per
// port (TimidiCP, one renderer each); the busy eight-port song played
// directly by TimidiS4 is there for comparison with its split start-up.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "hosting/host_objects.h"
#include "hosting/plugin_loader.h"
#include "hosting/settings_store.h"
#include "platform/platform.h"
#include "split/busy_song.h"

namespace {

namespace fs = std::filesystem;
namespace mox = velmidi::mox;
using velmidi::host::LoadedPlugin;
using velmidi::host::SettingsStore;
using velmidi::host::SongFile;

constexpr char kSoundFont[] = "/usr/share/sounds/sf2/default-GM.sf2";
constexpr int kBars = 30;  // a minute at 120 beats a minute
constexpr std::uint32_t kBlockFrames = 2048;

// A private folder for the songs and the settings, removed at exit.
class Workspace {
public:
    Workspace()
    {
        folder_ = fs::temp_directory_path() /
                  ("velmidi_startup_bench_" + std::to_string(velmidi::platform::CurrentProcessId()));
        fs::create_directories(folder_);
    }
    ~Workspace() { fs::remove_all(folder_); }
    const fs::path& Folder() const { return folder_; }

private:
    fs::path folder_;
};

Workspace& Work()
{
    static Workspace work;
    return work;
}

std::unique_ptr<SongFile> WriteSong(int ports)
{
    std::vector<std::uint8_t> bytes = velmidi::bench::BusySong(ports, kBars);
    const fs::path path = Work().Folder() / ("busy-" + std::to_string(ports) + "p.mid");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return std::make_unique<SongFile>(std::move(bytes), path.string());
}

// The plug-in with a settings store of its own that names the renderer and
// the multi-port mode; the renderer plays with FluidSynth.
struct Player {
    Player(const char* renderer, int mode) : store(Work().Folder() / "settings.ini")
    {
        store.Override("TimidiCPPath", (fs::path(VELMIDI_BIN_DIR) / renderer).string());
        store.Override("MultiportMode", std::to_string(mode));
        plugin = std::make_unique<LoadedPlugin>(fs::path(VELMIDI_BIN_DIR) / "velmidi.mox", &store);
    }
    SettingsStore store;
    std::unique_ptr<LoadedPlugin> plugin;
};

bool Ready(benchmark::State& state)
{
    if (!fs::exists(kSoundFont)) {
        state.SkipWithError("no GM SoundFont");
        return false;
    }
    setenv("VELMIDI_ENGINE", "fluidsynth", 1);
    setenv("VELMIDI_SOUNDFONT", kSoundFont, 1);
    return true;
}

mox::IMoxDecoder* OpenSong(Player& player, SongFile& song)
{
    mox::SoundInfo requested = {};
    requested.size = sizeof requested;
    mox::IMoxDecoder* decoder = nullptr;
    if (player.plugin->Module()->Open(&requested, &song, nullptr, &decoder) == 0 && decoder) {
        decoder->Release();
        decoder = nullptr;
    }
    return decoder;
}

// Open, Select and the first block; the renderers' shut-down is not timed.
void OpenToFirstBlock(benchmark::State& state, const char* renderer, int mode, int ports)
{
    if (!Ready(state)) return;
    Player player(renderer, mode);
    auto song = WriteSong(ports);
    std::vector<double> block(2 * kBlockFrames);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        mox::IMoxDecoder* decoder = OpenSong(player, *song);
        if (!decoder) {
            state.SkipWithError("Open failed");
            return;
        }
        const mox::SoundInfo* info = nullptr;
        decoder->Select(1, &info, nullptr, 0);
        const std::uint32_t got = decoder->Render(block.data(), kBlockFrames);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        decoder->Release();
        if (got != kBlockFrames) {
            state.SkipWithError("the first block came out short");
            return;
        }
    }
}

// A backward Seek on a playing song: every renderer restarts the song.
void SeekBackToFirstBlock(benchmark::State& state, const char* renderer, int mode, int ports)
{
    if (!Ready(state)) return;
    Player player(renderer, mode);
    auto song = WriteSong(ports);
    mox::IMoxDecoder* decoder = OpenSong(player, *song);
    if (!decoder) {
        state.SkipWithError("Open failed");
        return;
    }
    const mox::SoundInfo* info = nullptr;
    decoder->Select(1, &info, nullptr, 0);
    std::vector<double> block(2 * kBlockFrames);
    for (auto _ : state) {
        // A second of song first, so the Seek goes back.
        for (int i = 0; i < 22; ++i) decoder->Render(block.data(), kBlockFrames);
        const auto start = std::chrono::steady_clock::now();
        decoder->Seek(0, 0);
        const std::uint32_t got = decoder->Render(block.data(), kBlockFrames);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (got != kBlockFrames) {
            state.SkipWithError("the block after the Seek came out short");
            break;
        }
    }
    decoder->Release();
}

void Configure(benchmark::internal::Benchmark* b)
{
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
}

BENCHMARK_CAPTURE(OpenToFirstBlock, direct_1port, "TimidiS4.exe", 0, 1)->Apply(Configure);
BENCHMARK_CAPTURE(OpenToFirstBlock, split_2ports, "TimidiCP.exe", 0, 2)->Apply(Configure);
BENCHMARK_CAPTURE(OpenToFirstBlock, split_4ports, "TimidiCP.exe", 0, 4)->Apply(Configure);
BENCHMARK_CAPTURE(OpenToFirstBlock, split_8ports, "TimidiCP.exe", 0, 8)->Apply(Configure);
BENCHMARK_CAPTURE(OpenToFirstBlock, direct_8ports, "TimidiS4.exe", 1, 8)->Apply(Configure);
BENCHMARK_CAPTURE(SeekBackToFirstBlock, split_8ports, "TimidiCP.exe", 0, 8)->Apply(Configure);

}  // namespace
