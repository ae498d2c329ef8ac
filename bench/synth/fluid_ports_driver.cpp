// fluid_ports: the like-for-like reference for a split render. One FluidSynth
// plays the whole song, each MIDI port on its own 16 channels (port p channel
// c on synth channel 16p + c, with 256 voices for each 16 channels, as the
// split path's renderers have one port each), event by event at its sample
// frame, into a 16-bit WAV. fluidsynth's own file player cannot stand in: it
// ignores port meta events and folds every port onto channels 0-15.
// usage: fluid_ports SONG.mid OUT.wav [SOUNDFONT]   (44100 Hz)

#include <sndfile.h>

#include <cstdio>
#include <string>
#include <vector>

#include "synth/fluid_engine.h"
#include "synth/renderer_config.h"
#include "synth/song_player.h"

namespace {

constexpr std::uint32_t kRate = 44100;
constexpr std::uint32_t kChunkFrames = 4096;

int Fail(const std::string& message)
{
    std::fprintf(stderr, "fluid_ports: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace velmidi;
    if (argc < 3 || argc > 4) return Fail("usage: fluid_ports SONG.mid OUT.wav [SOUNDFONT]");
    synth::SongPlayer player(renderer::RendererKind::TimidiS4);
    std::string error;
    if (!player.LoadFile(argv[1], &error)) return Fail(error);
    // The renderer's own defaults for everything else (voices, sample loading).
    synth::FluidOptions options;
    options.soundFont = argc == 4 ? argv[3] : synth::kDefaultSoundFont;
    options.sampleRate = kRate;
    options.channelCount = player.ChannelsNeeded();
    const auto engine = synth::CreateFluidEngine(options, &error);
    if (!engine) return Fail(error);

    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(argv[2], SFM_WRITE, &info);
    if (out == nullptr) return Fail(std::string("cannot write ") + argv[2] + ": " + sf_strerror(nullptr));
    std::vector<std::int16_t> pcm(std::size_t{kChunkFrames} * 2);
    player.Start(engine.get(), kRate);
    bool written = true;
    while (player.Playing() && written) {
        const std::uint32_t got = player.Render(pcm.data(), kChunkFrames);
        written = sf_writef_short(out, pcm.data(), got) == static_cast<sf_count_t>(got);
    }
    if (sf_close(out) != 0 || !written) return Fail(std::string("writing ") + argv[2] + " failed");
    std::printf("%s: %u channels, %u voices\n", argv[2], engine->ChannelCount(), engine->Polyphony());
    return 0;
}
