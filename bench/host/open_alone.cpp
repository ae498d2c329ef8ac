// The plug-in's Open and nothing else, as a player calls it: load velmidi.mox,
// read the song, Open it with the given renderer, release the decoder. The
// yardstick for when velmidi render starts its renderer (renderer_start.sh).
// usage: open_alone PLUGIN RENDERER SONG
#include <cstdio>
#include <exception>
#include <filesystem>

#include "hosting/host_objects.h"
#include "hosting/plugin_loader.h"
#include "hosting/settings_store.h"
#include "hosting/song_read.h"

namespace fs = std::filesystem;
namespace host = velmidi::host;
namespace mox = velmidi::mox;

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: open_alone PLUGIN RENDERER SONG\n");
        return 2;
    }
    try {
        // A store of no file: only the renderer is set, the rest is the plug-in's default.
        host::SettingsStore store(fs::path{});
        store.Override("TimidiCPPath", argv[2]);
        host::LoadedPlugin plugin(argv[1], &store);
        host::SongFile song(host::ReadSongFile(argv[3]), fs::absolute(argv[3]).string());
        mox::SoundInfo requested{};
        requested.size = sizeof requested;
        mox::IMoxDecoder* decoder = nullptr;
        plugin.Module()->Open(&requested, &song, nullptr, &decoder);
        if (decoder == nullptr) {
            std::fprintf(stderr, "open_alone: Open gave no decoder for %s\n", argv[3]);
            return 1;
        }
        decoder->Release();
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "open_alone: %s\n", error.what());
        return 1;
    }
}
