// A lean host: loads velmidi.mox as a player does, hands it a settings store
// filled from the command line, opens one MIDI file and writes the decoded
// PCM as it comes out of Render into a WAV file. The same program builds for
// Linux and Windows, so both builds can render the same song for comparison.
//
//   win_host <velmidi.mox> <song.mid> <out.wav> [--renderer PATH]
//            [--multiport -1|0|1] [--skip-silence 0|1] [--rate HZ]
//            [--rewind-after FRAMES]
//
// --rewind-after pulls that many frames first, throws them away and seeks
// back to the start, so that the file holds a song restarted mid-way.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hosting/host_objects.h"
#include "hosting/settings_store.h"
#include "mox/mox.h"
#include "support/loaded_plugin.h"

namespace {

using namespace velmidi;

// The three paths point into argv and are not copied. A rewindAfter of 0 means no rewind, and a
// rate of 0 leaves that field of the request at zero.
struct Options {
    const char* plugin = nullptr;
    const char* song = nullptr;
    const char* output = nullptr;
    std::u16string renderer;
    std::int64_t multiport = -1;
    std::int64_t skipSilence = 0;
    std::uint32_t rate = 0;
    std::uint32_t rewindAfter = 0;
};

// Command-line text is in the system code page, as the plug-in's paths are.
std::u16string Wide(const char* text)
{
    // Two units for each byte and two spare, filled with zeros, so the text ends in a zero when it
    // is read back below.
    std::vector<char16_t> units(std::strlen(text) * 2 + 2);
    // A failed conversion gives an empty string, which then goes into the store as the renderer
    // path.
    if (platform::AnsiToWide(text, units.data(), static_cast<int>(units.size())) == 0) return {};
    return std::u16string(units.data());
}

bool ParseOptions(int argc, char** argv, Options* options)
{
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that comes last without its value matches none of the named branches, falls to
        // the "--" branch and is refused.
        const bool hasValue = i + 1 < argc;
        if (arg == "--renderer" && hasValue) {
            options->renderer = Wide(argv[++i]);
        } else if (arg == "--multiport" && hasValue) {
            // The value is taken here by stepping i, so the -1 is never looked at as an argument
            // of its own. Text that is no number reads as 0.
            options->multiport = std::strtoll(argv[++i], nullptr, 10);
        } else if (arg == "--skip-silence" && hasValue) {
            options->skipSilence = std::strtoll(argv[++i], nullptr, 10);
        } else if (arg == "--rewind-after" && hasValue) {
            options->rewindAfter = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--rate" && hasValue) {
            options->rate = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg.rfind("--", 0) == 0) {
            return false;
        } else {
            const char** slots[] = {&options->plugin, &options->song, &options->output};
            // A fourth path is refused before it can be written past the end of slots.
            if (positional == 3) return false;
            *slots[positional++] = argv[i];
        }
    }
    return positional == 3;
}

// The frame size of a stream the plug-in describes; 0 for one it should never give.
std::uint32_t FrameBytes(const mox::SoundInfo& info)
{
    // The frame is two channels of whole samples: 24 bits make 2 * 3 = 6 bytes, with no padding to
    // four. A negative width stands for floating point, so -64 makes 2 * 8 = 16.
    if (info.channels != 2) return 0;
    switch (info.bitsPerSample) {
        case 16:
            return 4;
        case 24:
            return 6;
        case -64:
            return 16;
        default:
            return 0;
    }
}

// Writes the lowest byte first, as WAV wants it, whatever the machine's own order: 0x0102 in two
// bytes becomes 02 01.
void PutLe(std::vector<std::uint8_t>* out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A canonical WAV header: integer PCM, or IEEE doubles for the mixed stream.
std::vector<std::uint8_t> WavHeader(const mox::SoundInfo& info, std::uint32_t dataBytes)
{
    const std::uint32_t frameBytes = FrameBytes(info);
    // The header has no room for the sign that marks floating point, so the width is written as 64
    // and the format tag below tells the two apart.
    const std::uint32_t bits = info.bitsPerSample < 0 ? 64 : static_cast<std::uint32_t>(info.bitsPerSample);
    std::vector<std::uint8_t> header;
    header.insert(header.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes: the header is 44 bytes long, so 36 of them
    // count, plus the data.
    PutLe(&header, 36 + dataBytes, 4);
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(&header, 16, 4);
    // Tag 3 is IEEE floating point and 1 is integer PCM.
    PutLe(&header, info.bitsPerSample < 0 ? 3 : 1, 2);
    PutLe(&header, 2, 2);
    PutLe(&header, info.sampleRate, 4);
    // Bytes a second: 44100 Hz with 4-byte frames gives 176400.
    PutLe(&header, info.sampleRate * frameBytes, 4);
    PutLe(&header, frameBytes, 2);
    PutLe(&header, bits, 2);
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    PutLe(&header, dataBytes, 4);
    return header;
}

// Pulls the whole song; false when the stream cannot be described or written.
bool RenderAll(mox::IMoxDecoder* decoder, const mox::SoundInfo& info, const char* output,
               std::uint32_t rewindAfter, std::uint64_t* frames)
{
    const std::uint32_t frameBytes = FrameBytes(info);
    // Checked first, because frameBytes sizes the buffer and divides the total further down.
    if (frameBytes == 0) return false;
    std::uint32_t chunk = 4096;
    // A plug-in that names a limit gets no request above it. Zero counts as no limit and leaves
    // 4096.
    if (info.maxRenderFrames != 0 && info.maxRenderFrames < chunk) chunk = info.maxRenderFrames;
    std::vector<std::uint8_t> pcm;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(chunk) * frameBytes);
    if (rewindAfter != 0) {
        // Pulls whole blocks, so it can go past the number asked for: 5000 with blocks of 4096
        // pulls 8192. A song that ends earlier stops the loop and is rewound from there.
        for (std::uint32_t pulled = 0; pulled < rewindAfter;) {
            const std::uint32_t got = decoder->Render(buffer.data(), chunk);
            pulled += got;
            if (got < chunk) break;
        }
        decoder->Seek(0, 0);
    }
    for (;;) {
        const std::uint32_t got = decoder->Render(buffer.data(), chunk);
        // Keeps the copy inside the buffer should Render report more frames than it was asked for.
        const std::uint32_t kept = got > chunk ? chunk : got;
        pcm.insert(pcm.end(), buffer.begin(),
                   buffer.begin() + static_cast<std::ptrdiff_t>(kept) * frameBytes);
        // A short block ends the song. One that ends exactly on a block's edge takes another call,
        // which returns 0.
        if (got < chunk) break;
    }
    *frames = pcm.size() / frameBytes;
    // The file is opened only after the song has been rendered, because the header needs the size
    // of the data. The whole song is held in memory until then.
    std::ofstream file(output, std::ios::binary | std::ios::trunc);
    const std::vector<std::uint8_t> header = WavHeader(info, static_cast<std::uint32_t>(pcm.size()));
    file.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    file.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size()));
    // If the file could not be opened, the writes do nothing and the stream stays failed, so this
    // one check covers that as well.
    return static_cast<bool>(file);
}

int Run(const Options& options)
{
    std::ifstream in(options.song, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "win_host: cannot read %s\n", options.song);
        return 2;
    }
    testing::LoadedPlugin plugin(options.plugin);
    if (!plugin.Ok()) {
        std::fprintf(stderr, "win_host: %s\n", plugin.Error().c_str());
        return 2;
    }
    // The host's own objects; its store has no settings file and lives in memory alone.
    host::SettingsStore store{std::filesystem::path()};
    store.SetStr(u"General", u"TimidiCPPath", options.renderer.c_str());
    store.SetInt(u"General", u"MultiportMode", options.multiport);
    store.SetInt(u"General", u"SkipSilence", options.skipSilence);
    host::HostServices services(&store);
    mox::IMoxDecoderModule* module = plugin.CreateModule(&services);
    if (module == nullptr) {
        std::fprintf(stderr, "win_host: mox_CreateInstance refused the module\n");
        return 2;
    }
    host::SongFile file(std::move(bytes), options.song);
    mox::SoundInfo requested{};
    requested.size = sizeof requested;
    requested.sampleRate = options.rate;
    mox::IMoxDecoder* decoder = nullptr;
    const std::uint32_t songs = module->Open(&requested, &file, nullptr, &decoder);
    int status = 1;
    if (songs == 0 || decoder == nullptr) {
        std::fprintf(stderr, "win_host: the plug-in could not open %s\n", options.song);
    } else {
        const mox::SoundInfo* info = nullptr;
        std::uint64_t frames = 0;
        if (decoder->Select(1, &info, nullptr, 0) == 0 || info == nullptr) {
            std::fprintf(stderr, "win_host: Select(1) gave no stream\n");
        } else if (!RenderAll(decoder, *info, options.output, options.rewindAfter, &frames)) {
            std::fprintf(stderr, "win_host: cannot write %s\n", options.output);
        } else {
            std::printf("rendered %llu frames, %u Hz, %d bits, %u channels\n",
                        static_cast<unsigned long long>(frames), info->sampleRate, info->bitsPerSample,
                        info->channels);
            status = 0;
        }
        decoder->Release();
    }
    module->Release();
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fprintf(stderr,
                     "usage: win_host <velmidi.mox> <song.mid> <out.wav> [--renderer PATH]\n"
                     "                [--multiport -1|0|1] [--skip-silence 0|1] [--rate HZ]\n"
                     "                [--rewind-after FRAMES]\n");
        return 2;
    }
    return Run(options);
}
