// A hand-written host often answers every identifier it is asked for; a bare
// one answers none. With either, velmidi.mox calls into the host only what a
// player's host must answer, and keeps no reference on the host object once
// mox_CreateInstance has returned: through the export, Opens that play (the
// real renderer on its tone engine) and Opens that fail, Render, Seek and the
// last Release of each object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "mox/mox.h"
#include "plugin/recording_host.h"
#include "support/loaded_plugin.h"
#include "support/smf_builder.h"
#include "windows/test_songs.h"

namespace velmidi::testing {
namespace {

namespace fs = std::filesystem;

using Calls = std::vector<std::string>;

struct StandIn {
    const char* name;
    HostAnswers answers;
};

const StandIn kStandIns[] = {
    {"AnswersEveryIdentifierWithItself", HostAnswers::Itself},
    {"AnswersEveryIdentifierWithANewObject", HostAnswers::NewObject},
    {"AnswersNoIdentifier", HostAnswers::Nothing},
};

void PrintTo(const StandIn& standIn, std::ostream* out)
{
    *out << standIn.name;
}

// Only a host that answers for its services can hand out a store; without
// one every setting is its default, and the default names no renderer.
bool GivesStore(HostAnswers answers)
{
    return answers != HostAnswers::Nothing;
}

// What mox_CreateInstance may call, in this order: the host object is asked
// for its services once; the services are asked for the plug-in's store and
// let go of right after; the module takes its reference on the store and
// drops the one the services handed over.
Calls CreateCalls(HostAnswers answers)
{
    if (!GivesStore(answers)) return {"host object.QueryInterface(IMoxHostServices)"};
    const std::string services = answers == HostAnswers::Itself ? "host object" : "object 1";
    return {"host object.QueryInterface(IMoxHostServices)",
            services + ".CreateObject(IMoxConfig, velmidi.mox, 0x0, 0x0, 0x0)", services + ".Release()",
            "store.AddRef()", "store.Release()"};
}

// What Open may call: the settings it reads from the store (the four of
// old, then the two loop entries, read with the call the store already
// answers and a default that plays the song as written), the file's bytes,
// its name on disk, and the reference a decoder playing that file keeps on it.
const std::set<std::string> kOpenCalls = {
    "store.GetStr(General, TimidiCPPath, 520 bytes, default \"\")",
    "store.GetInt(General, MultiportMode, default -1)",
    "store.GetInt(General, SkipSilence, default 0)",
    "store.GetInt(General, SampleRate, default 44100)",
    "store.GetInt(General, LoopCount, default 0)",
    "store.GetInt(General, LoopFadeMs, default 0)",
    "file.GetBuffer()",
    "file.GetRealFileName()",
    "file.AddRef()",
    "file.Release()",
};
// A decoder works from what Open gave it: Render and Seek call no host object,
// and its last Release lets go of the file and of nothing else.
const std::set<std::string> kDecoderReleaseCalls = {"file.Release()"};
// The module's last Release gives back its store.
Calls ModuleReleaseCalls(HostAnswers answers)
{
    return GivesStore(answers) ? Calls{"store.Release()"} : Calls{};
}

Calls Beyond(const Calls& calls, const std::set<std::string>& allowed)
{
    Calls beyond;
    for (const std::string& call : calls) {
        if (allowed.count(call) == 0) beyond.push_back(call);
    }
    return beyond;
}

bool Has(const Calls& calls, const std::string& call)
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

fs::path BinFolder()
{
    return fs::absolute(fs::path(VELMIDI_BIN_DIR)).make_preferred();
}

Bytes NoMidiFile()
{
    const std::string text = "RIFF, but no MIDI file at all";
    return Bytes(text.begin(), text.end());
}

enum class Renderer { Real, Missing };

struct OpenCase {
    const char* name;
    Bytes (*song)();
    Renderer renderer;
    bool plays;      // given a store that names the renderer
    bool keepsFile;  // played from the song's own file, whose object the decoder holds
};

const OpenCase kOpens[] = {
    {"DirectSong", OnePortWithReset, Renderer::Real, true, true},
    {"SplitSong", ThreePorts, Renderer::Real, true, false},
    {"RendererMissing", OnePortWithReset, Renderer::Missing, false, false},
    {"NoMidiFile", NoMidiFile, Renderer::Real, false, false},
};

void PrintTo(const OpenCase& c, std::ostream* out)
{
    *out << c.name;
}

// Frames a decoder delivers in a few pieces; 0 when it gives none.
std::uint32_t Pull(mox::IMoxDecoder* decoder, int pieces)
{
    std::vector<std::uint8_t> buffer(2048 * 16);  // the widest frame: two doubles
    std::uint32_t frames = 0;
    for (int i = 0; i < pieces; ++i) {
        const std::uint32_t got = decoder->Render(buffer.data(), 2048);
        frames += got;
        if (got < 2048) break;
    }
    return frames;
}

class HostStandInTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(plugin_.Ok()) << plugin_.Error(); }

    LoadedPlugin plugin_{VELMIDI_MOX_PATH};
};

class CreateWithStandIn : public HostStandInTest, public ::testing::WithParamInterface<StandIn> {};

TEST_P(CreateWithStandIn, AsksTheHostForItsServicesOnceAndKeepsNoReferenceOnIt)
{
    const HostAnswers answers = GetParam().answers;
    HostStandIn host(answers);
    mox::IMoxDecoderModule* module = plugin_.CreateModule(host.HostObject());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(host.Log().Take(), CreateCalls(answers));
    EXPECT_EQ(host.HostReferencesHeld(), 0);
    EXPECT_EQ(host.Store().Held(), GivesStore(answers) ? 1 : 0) << "the module's reference on its store";

    module->Release();
    EXPECT_EQ(host.Log().Take(), ModuleReleaseCalls(answers));
    EXPECT_EQ(host.HostReferencesHeld(), 0);
    EXPECT_EQ(host.Store().Held(), 0);
}

INSTANTIATE_TEST_SUITE_P(Hosts, CreateWithStandIn, ::testing::ValuesIn(kStandIns),
                         [](const auto& info) { return std::string(info.param.name); });

class OpenWithStandIn : public HostStandInTest,
                        public ::testing::WithParamInterface<std::tuple<StandIn, OpenCase>> {
protected:
    void SetUp() override
    {
        HostStandInTest::SetUp();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');  // a parameterised test's name has a slash
        folder_ = fs::temp_directory_path() /
                  ("velmidi-stand-ins-" + std::to_string(platform::CurrentProcessId()) + "-" + name);
        fs::create_directories(folder_);
    }
    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(folder_, error);
    }

    fs::path folder_;
};

TEST_P(OpenWithStandIn, CallsOnlyWhatAPlayersHostMustAnswer)
{
    const auto& [standIn, c] = GetParam();
    HostStandIn host(standIn.answers);
    const fs::path renderer = c.renderer == Renderer::Real ? BinFolder() / "TimidiCP.exe"
                                                           : BinFolder() / "missing" / "TimidiCP.exe";
    host.Store().Put(u"TimidiCPPath", renderer.u16string());
    host.Store().Put(u"MultiportMode", 0);
    mox::IMoxDecoderModule* module = plugin_.CreateModule(host.HostObject());
    ASSERT_NE(module, nullptr);
    host.Log().Take();

    const Bytes song = c.song();
    const fs::path path = folder_ / "song.mid";
    ASSERT_TRUE(WriteBytes(path, song));
    const auto file = host.File(song, path.string());
    mox::SoundInfo requested{};
    requested.size = sizeof requested;
    mox::IMoxDecoder* decoder = nullptr;
    const std::uint32_t songs = module->Open(&requested, file.get(), nullptr, &decoder);
    const bool plays = c.plays && GivesStore(standIn.answers);
    EXPECT_EQ(songs != 0, plays);
    EXPECT_EQ(decoder != nullptr, plays);
    const Calls openCalls = host.Log().Take();
    EXPECT_EQ(Beyond(openCalls, kOpenCalls), Calls{});
    // The stand-ins do see the plug-in: Open read the song, and the store where there is one.
    EXPECT_TRUE(Has(openCalls, "file.GetBuffer()"));
    if (GivesStore(standIn.answers)) {
        EXPECT_TRUE(Has(openCalls, "store.GetStr(General, TimidiCPPath, 520 bytes, default \"\")"));
    }
    EXPECT_EQ(host.HostReferencesHeld(), 0);
    EXPECT_EQ(file->Held(), plays && c.keepsFile ? 1 : 0);

    if (decoder != nullptr) {
        const mox::SoundInfo* info = nullptr;
        EXPECT_EQ(decoder->Select(1, &info, nullptr, 0), 1u);
        EXPECT_GT(Pull(decoder, 10), 0u);
        EXPECT_EQ(decoder->Seek(0, 0), 0u);
        EXPECT_GT(Pull(decoder, 5), 0u) << "the song plays again after the Seek";
        EXPECT_EQ(host.Log().Take(), Calls{}) << "Select, Render and Seek";
        decoder->Release();
        EXPECT_EQ(Beyond(host.Log().Take(), kDecoderReleaseCalls), Calls{});
        EXPECT_EQ(file->Held(), 0);
        EXPECT_EQ(host.HostReferencesHeld(), 0);
    }

    module->Release();
    EXPECT_EQ(host.Log().Take(), ModuleReleaseCalls(standIn.answers));
    EXPECT_EQ(host.HostReferencesHeld(), 0);
    EXPECT_EQ(host.Store().Held(), 0);
    EXPECT_EQ(file->Held(), 0);
}

INSTANTIATE_TEST_SUITE_P(Hosts, OpenWithStandIn,
                         ::testing::Combine(::testing::ValuesIn(kStandIns), ::testing::ValuesIn(kOpens)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace velmidi::testing
