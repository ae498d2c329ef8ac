#pragma once
// End-to-end set-up for Open: velmidi.mox loaded as a player loads it, with
// the host objects every host of ours gives it (its settings store, host
// services, song files), the real renderer program on its tone engine, a
// private temporary folder, and small MIDI files written by the test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "hosting/host_objects.h"
#include "hosting/settings_store.h"
#include "mox/velmidi.h"
#include "platform/platform.h"
#include "support/fake_host.h"
#include "support/loaded_plugin.h"
#include "support/ref_count.h"
#include "support/smf_builder.h"

namespace velmidi::testing {

inline std::filesystem::path BinDir()
{
    return VELMIDI_BIN_DIR;
}

class OpenFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Read once, before any test points TMPDIR at its own folder.
        static const std::filesystem::path base = std::filesystem::temp_directory_path();
        root_ = base / ("velmidi_it_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
                        std::to_string(platform::CurrentProcessId()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(Tmp());
        std::filesystem::create_directories(root_ / "songs");
        // Before the plug-in's first use: TempFolder reads $TMPDIR, and the
        // renderer program, which inherits the environment, picks its engine.
        ASSERT_EQ(setenv("TMPDIR", Tmp().c_str(), 1), 0);
        ASSERT_EQ(setenv("VELMIDI_ENGINE", "tone", 1), 0);
        plugin_ = std::make_unique<LoadedPlugin>((BinDir() / "velmidi.mox").c_str());
        ASSERT_TRUE(plugin_->Ok()) << plugin_->Error();
        // No settings file: every value comes from the test, for this run only.
        store_ = std::make_unique<host::SettingsStore>(root_ / "settings.ini");
        services_ = std::make_unique<host::HostServices>(store_.get());
        module_ = plugin_->CreateModule(services_.get());
        ASSERT_NE(module_, nullptr);
        UseRenderer(BinDir() / "TimidiCP.exe");
        requested_.size = 100;
    }

    void TearDown() override
    {
        if (module_ != nullptr) module_->Release();
        plugin_.reset();
        std::filesystem::remove_all(root_);
    }

    std::filesystem::path Tmp() const { return root_ / "tmp"; }

    void UseRenderer(const std::filesystem::path& path) { store_->Override("TimidiCPPath", path.string()); }
    void Set(const std::string& key, std::int64_t value) { store_->Override(key, std::to_string(value)); }

    // A renderer stand-in: a shell script under the given file name.
    std::filesystem::path Script(const std::string& name, const std::string& body)
    {
        const std::filesystem::path folder = root_ / ("script_" + std::to_string(scripts_++));
        std::filesystem::create_directories(folder);
        const std::filesystem::path path = folder / name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }

    // The song as a file on disk and as the host's file object.
    std::unique_ptr<host::SongFile> Song(const Bytes& bytes, const char* name = "song.mid")
    {
        const std::filesystem::path path = root_ / "songs" / name;
        EXPECT_TRUE(WriteBytes(path, bytes));
        return std::make_unique<host::SongFile>(bytes, path.string());
    }

    std::uint32_t Open(mox::IMoxFile& file, mox::IMoxDecoder** decoder)
    {
        *decoder = reinterpret_cast<mox::IMoxDecoder*>(&requested_);  // Open must always write it
        return module_->Open(&requested_, &file, nullptr, decoder);
    }

    const mox::SoundInfo& InfoOf(mox::IMoxDecoder* decoder)
    {
        const mox::SoundInfo* info = nullptr;
        EXPECT_NE(decoder->Select(1, &info, nullptr, 0), 0u);
        EXPECT_NE(info, nullptr);
        return info != nullptr ? *info : requested_;
    }

    std::vector<std::filesystem::path> TempFiles() const
    {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(Tmp())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("velmidi_", 0) == 0 && entry.path().extension() == ".mid")
                files.push_back(entry.path());
        }
        return files;
    }

    std::filesystem::path root_;
    std::unique_ptr<host::SettingsStore> store_;
    std::unique_ptr<host::HostServices> services_;
    std::unique_ptr<LoadedPlugin> plugin_;
    mox::IMoxDecoderModule* module_ = nullptr;
    mox::SoundInfo requested_{};
    int scripts_ = 0;
};

// Pulls what a decoder delivers, as doubles (16-bit samples scaled like the
// mix): maxFrames frames exactly, fewer only where the stream ends, asked
// for in pieces of at most piece frames.
inline std::vector<double> RenderAll(mox::IMoxDecoder* decoder, std::uint32_t maxFrames,
                                     std::uint32_t piece = 2048)
{
    const mox::SoundInfo* info = nullptr;
    decoder->Select(1, &info, nullptr, 0);
    std::vector<double> out;
    std::vector<std::uint8_t> buffer(std::size_t{piece} * 16);
    while (out.size() < 2 * std::size_t{maxFrames}) {
        const auto want =
            static_cast<std::uint32_t>(std::min<std::size_t>(piece, std::size_t{maxFrames} - out.size() / 2));
        const std::uint32_t got = std::min(decoder->Render(buffer.data(), want), want);
        if (info->bitsPerSample == mox::kFloat64Bits) {
            const auto* d = reinterpret_cast<const double*>(buffer.data());
            out.insert(out.end(), d, d + 2 * got);
        } else {
            const auto* s = reinterpret_cast<const std::int16_t*>(buffer.data());
            for (std::uint32_t i = 0; i < 2 * got; ++i) out.push_back(s[i] / 32768.0);
        }
        if (got < want) break;
    }
    return out;
}

// The exact seek through velmidi's own interface on the decoder.
inline mox::MoxStatus MoveTo(mox::IMoxDecoder* decoder, std::uint64_t target, std::uint64_t* reached)
{
    mox::IVelmidiExactSeek* seek = nullptr;
    if (decoder->QueryInterface(&mox::kIidIVelmidiExactSeek, reinterpret_cast<void**>(&seek)) != mox::S_OK)
        return mox::E_NOINTERFACE;
    const mox::MoxStatus status = seek->MoveTo(target, reached);
    seek->Release();
    return status;
}

// The first frame at or after from with a non-zero sample; -1 when none.
inline long FirstSound(const std::vector<double>& samples, std::size_t fromFrame = 0)
{
    for (std::size_t s = 2 * fromFrame; s < samples.size(); ++s) {
        if (samples[s] != 0.0) return static_cast<long>(s / 2);
    }
    return -1;
}

inline constexpr std::uint32_t FramesAt(std::uint32_t ms)
{
    return static_cast<std::uint32_t>(std::uint64_t{ms} * 44100 / 1000);
}

}  // namespace velmidi::testing
