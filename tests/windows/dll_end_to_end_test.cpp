// velmidi.mox loaded as a player loads it, playing songs through the real
// renderer program (tone engine): the direct path with a backward Seek, the
// split path mixing three ports, one renderer for all ports, and renderers
// that cannot serve. It watches the temporary folder for the per-port files,
// so it must run alone. The prompt seam cannot reach into the loaded module;
// headless, a prompt fails to show and counts as No, so a stalled renderer
// shows as a hang that scripts/windows-test.sh ends with its timeout.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "hosting/host_objects.h"
#include "hosting/settings_store.h"
#include "mox/mox.h"
#include "support/loaded_plugin.h"
#include "support/smf_builder.h"
#include "windows/test_songs.h"

namespace velmidi::testing {
namespace {

namespace fs = std::filesystem;

// Resolved against the working directory when VELMIDI_BIN_DIR is relative. make_preferred then
// turns the separators into the platform's own, backslashes on Windows.
fs::path BinFolder()
{
    return fs::absolute(fs::path(VELMIDI_BIN_DIR)).make_preferred();
}

// Nothing here checks that the file exists, and the missing-renderer case relies on that.
std::u16string RendererPath(const char* name)
{
    return (BinFolder() / name).make_preferred().u16string();
}

// The per-port files the plug-in has in the temporary folder right now.
std::set<std::string> PortFiles()
{
    std::set<std::string> names;
    std::error_code error;
    // The error-code form yields an empty set when the folder cannot be opened, where the other
    // form would throw. The walk does not enter subfolders.
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), error)) {
        const std::string name = entry.path().filename().string();
        // rfind with position 0 is a prefix test. The underscore matters: the fixture's own folder
        // starts with "velmidi-e2e-" and so is not counted.
        if (name.rfind("velmidi_", 0) == 0 && entry.path().extension() == ".mid") names.insert(name);
    }
    return names;
}

// Each test calls Configure before Open, pulls PCM through the decoder and releases it itself.
// TearDown then releases the module that made it, so a decoder must not outlive its test body.
class DllEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(plugin_.Ok()) << plugin_.Error();
        // The process id keeps the song folders of two running test programs apart.
        folder_ = fs::temp_directory_path() / ("velmidi-e2e-" + std::to_string(platform::CurrentProcessId()));
        fs::create_directories(folder_);
        module_ = plugin_.CreateModule(&services_);
        ASSERT_NE(module_, nullptr);
    }

    void TearDown() override
    {
        // TearDown also runs after a failed assertion in SetUp, when the module may still be null.
        if (module_ != nullptr) module_->Release();
        std::error_code error;
        fs::remove_all(folder_, error);
    }

    void Configure(const std::u16string& renderer, std::int64_t multiport)
    {
        // The store is the one behind the services given to CreateModule, so the values reach the
        // module without a reload.
        store_.SetStr(u"General", u"TimidiCPPath", renderer.c_str());
        store_.SetInt(u"General", u"MultiportMode", multiport);
        store_.SetInt(u"General", u"SkipSilence", 0);
    }

    // Opens the song from a file of its own; null when Open gives no decoder.
    mox::IMoxDecoder* Open(const Bytes& song, const char* name)
    {
        const fs::path path = folder_ / name;
        EXPECT_TRUE(WriteBytes(path, song));
        // Open passes on a raw pointer, so the fixture keeps each SongFile until after the test
        // body. Holding them by unique_ptr keeps their addresses fixed when the vector grows.
        files_.push_back(std::make_unique<host::SongFile>(song, path.string()));
        mox::SoundInfo requested{};
        requested.size = sizeof requested;
        mox::IMoxDecoder* decoder = nullptr;
        const std::uint32_t songs = module_->Open(&requested, files_.back().get(), nullptr, &decoder);
        // The song count and the decoder must agree: zero songs exactly when the pointer is null.
        EXPECT_EQ(songs == 0, decoder == nullptr);
        return decoder;
    }

    static const mox::SoundInfo& Info(mox::IMoxDecoder* decoder)
    {
        const mox::SoundInfo* info = nullptr;
        EXPECT_EQ(decoder->Select(1, &info, nullptr, 0), 1u);
        return *info;
    }

    // Up to maxFrames frames of whatever the stream holds, in bytes.
    static std::vector<std::uint8_t> Pull(mox::IMoxDecoder* decoder, std::uint32_t frameBytes,
                                          std::uint32_t maxFrames)
    {
        // Reads in blocks of 2048 frames, and a shorter block marks the end of the stream. The
        // limit stops a stream that never ends: 1 << 20 frames are 512 blocks, about 23.8 seconds
        // at 44100 Hz.
        std::vector<std::uint8_t> pcm;
        std::vector<std::uint8_t> buffer(2048 * frameBytes);
        while (pcm.size() < std::size_t{maxFrames} * frameBytes) {
            const std::uint32_t got = decoder->Render(buffer.data(), 2048);
            pcm.insert(pcm.end(), buffer.begin(), buffer.begin() + got * frameBytes);
            if (got < 2048) break;
        }
        // The last block can overshoot a limit that is not a multiple of 2048: a limit of 3000
        // frames reads 4096 and cuts back to 3000.
        if (pcm.size() > std::size_t{maxFrames} * frameBytes) pcm.resize(std::size_t{maxFrames} * frameBytes);
        return pcm;
    }

    // Declared first and therefore destroyed last, after the store, services and song files that
    // the module was handed.
    LoadedPlugin plugin_{(BinFolder() / "velmidi.mox").string().c_str()};
    host::SettingsStore store_{fs::path()};  // no settings file: in memory alone
    host::HostServices services_{&store_};
    mox::IMoxDecoderModule* module_ = nullptr;
    std::vector<std::unique_ptr<host::SongFile>> files_;
    fs::path folder_;
};

// Joins two little-endian bytes, so FF FF gives -1. The index counts single samples over both
// channels: frame n starts at index 2n.
std::int16_t Sample16(const std::vector<std::uint8_t>& pcm, std::size_t index)
{
    return static_cast<std::int16_t>(pcm[2 * index] | (pcm[2 * index + 1] << 8));
}

TEST_F(DllEndToEnd, DirectPathPutsBackTheLeadingSilenceAndRestartsOnBackwardSeek)
{
    Configure(RendererPath("TimidiCP.exe"), 0);
    // Taken before Open, so files left by an earlier run do not upset the comparison.
    const std::set<std::string> before = PortFiles();
    mox::IMoxDecoder* decoder = Open(OnePortWithReset(), "one_port_reset.mid");
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(PortFiles(), before) << "a song with a reset on one port is played from its own file";
    const mox::SoundInfo info = Info(decoder);
    EXPECT_EQ(info.sampleRate, 44100u);
    EXPECT_EQ(info.bitsPerSample, 16);
    EXPECT_EQ(info.channels, 2u);

    const std::vector<std::uint8_t> first = Pull(decoder, 4, 1u << 20);
    ASSERT_GE(first.size(), 66150u * 4) << "the song lasts one and a half seconds";
    // Counts samples, hence the halving below: index 44100 is frame 22050, half a second. The 441
    // frames of leeway are 10 ms. An entirely silent stream ends the loop at its full length and
    // fails the upper bound.
    std::size_t firstSound = 0;
    while (firstSound < first.size() / 2 && Sample16(first, firstSound) == 0) ++firstSound;
    EXPECT_GE(firstSound / 2, 22050u) << "the half second before the first note is silent";
    EXPECT_LT(firstSound / 2, 22050u + 441) << "the note sounds right after it";

    EXPECT_EQ(decoder->Seek(0, 0), 0u);
    const std::vector<std::uint8_t> again = Pull(decoder, 4, 1u << 20);
    EXPECT_TRUE(again == first) << "a restarted song renders the same samples";
    decoder->Release();
}

TEST_F(DllEndToEnd, SplitPathMixesThreePortsAndDeletesItsFiles)
{
    Configure(RendererPath("TimidiCP.exe"), 0);
    const std::set<std::string> before = PortFiles();
    mox::IMoxDecoder* decoder = Open(ThreePorts(), "three_ports.mid");
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(PortFiles().size(), before.size() + 3) << "one temporary file per used port";
    const mox::SoundInfo info = Info(decoder);
    EXPECT_EQ(info.bitsPerSample, -64);
    EXPECT_EQ(info.maxRenderFrames, 2048u);

    // A frame here is two doubles, 16 bytes, so the check below asks for more than 22050 frames,
    // half a second.
    const std::vector<std::uint8_t> pcm = Pull(decoder, 16, 1u << 20);
    ASSERT_GT(pcm.size(), 44100u * 16 / 2);
    std::vector<double> samples(pcm.size() / sizeof(double));
    // Copied rather than cast, because a byte buffer may not be read through a double pointer.
    std::memcpy(samples.data(), pcm.data(), samples.size() * sizeof(double));
    double peak = 0;
    for (const double s : samples) peak = std::max(peak, std::fabs(s));
    EXPECT_GT(peak, 0.0);
    EXPECT_LE(peak, 3.0) << "three 16-bit streams scaled by 2^-15 add up to at most 3";
    // Released before the last check, since the files are expected to exist while the decoder
    // lives.
    decoder->Release();
    EXPECT_EQ(PortFiles(), before) << "the per-port files go with the decoder";
}

TEST_F(DllEndToEnd, OneTimidiS4RendererPlaysAllPortsFromOneFile)
{
    Configure(RendererPath("TimidiS4.exe"), -1);
    const std::set<std::string> before = PortFiles();
    mox::IMoxDecoder* decoder = Open(ThreePorts(), "three_ports_s4.mid");
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(PortFiles().size(), before.size() + 1) << "all ports rewritten into one file";
    EXPECT_EQ(Info(decoder).bitsPerSample, 16);
    // The same song as in the split test comes out as 16-bit stereo here, so a frame is 4 bytes,
    // not 16.
    const std::vector<std::uint8_t> pcm = Pull(decoder, 4, 1u << 20);
    bool sound = false;
    for (std::size_t i = 0; i < pcm.size() / 2 && !sound; ++i) sound = Sample16(pcm, i) != 0;
    EXPECT_TRUE(sound);
    decoder->Release();
    EXPECT_EQ(PortFiles(), before);
}

TEST_F(DllEndToEnd, RendererThatCannotServeFailsTheOpenAndLeavesNothing)
{
    struct Case {
        const char* name;
        std::u16string renderer;
    };
    // win_host starts but is no renderer: without its three file arguments it prints its usage and
    // returns 2.
    const std::string exe = std::string("win_host") + VELMIDI_EXE_SUFFIX;
    const Case cases[] = {
        {"renderer missing", RendererPath("NoSuchRenderer.exe")},
        {"renderer exits at once", RendererPath(exe.c_str())},
    };
    // Both cases use one module, so a failed Open must leave it fit for the next. There is no
    // decoder to release.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Configure(c.renderer, 0);
        const std::set<std::string> before = PortFiles();
        EXPECT_EQ(Open(ThreePorts(), "dies.mid"), nullptr);
        EXPECT_EQ(PortFiles(), before);
    }
}

}  // namespace
}  // namespace velmidi::testing
