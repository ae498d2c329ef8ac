// velmidi.mox as a player sees it: the export, the module's reference counts
// and interface rules, and its description, all through the loaded module.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hosting/host_objects.h"
#include "hosting/settings_store.h"
#include "mox/mox.h"
#include "support/fake_host.h"
#include "support/loaded_plugin.h"
#include "support/ref_count.h"

namespace velmidi::plugin {
namespace {

using testing::FakeHost;
using testing::FakeHostOptions;
using testing::LoadedPlugin;
using testing::RecordingStore;
using testing::RefCount;

const std::filesystem::path kNoSettingsFile;  // the host's store then lives in memory alone

// Releasing a module is left to each test body, since no TearDown does it; plugin_ is a fixture
// member and so outlasts the hosts and stores that are locals of the tests.
class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(plugin_.Ok()) << plugin_.Error(); }

    LoadedPlugin plugin_{VELMIDI_MOX_PATH};
};

// The list includes the module's own identity: that names the plug-in when it asks the host for a
// store, and is no interface the export can make.
TEST_F(ModuleTest, TheExportRefusesEveryOtherInterface)
{
    host::SettingsStore store{kNoSettingsFile};
    FakeHost host(&store);
    const mox::MoxGuid* refused[] = {&mox::kIidIUnknown, &mox::kIidIMoxConfig, &mox::kIidIMoxDecoder,
                                     &mox::kVelmidiModuleGuid};
    for (const mox::MoxGuid* iid : refused) {
        // A non-null marker goes in before each call, so the null found afterwards must have been
        // written by the export.
        void* out = reinterpret_cast<void*>(0x1234);
        EXPECT_EQ(plugin_.CreateInstance()(iid, &out, &host), mox::E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
    }
    // Nothing was made, so the host was never asked for anything.
    EXPECT_EQ(host.ServicesQueries(), 0);
    EXPECT_EQ(host.CreateObjectCalls(), 0);
    // The one reference left is the store's first, held by the test.
    EXPECT_EQ(RefCount(store), 1u);
}

// The store's count is traced through a module's life: 1 before, 2 while the module exists, and 1
// again once its last reference is gone. The host object itself is back at 1 as soon as creation
// returns.
TEST_F(ModuleTest, TheModuleHoldsOneReferenceOnTheHostsStoreForItsLife)
{
    host::SettingsStore store{kNoSettingsFile};
    FakeHost host(&store);
    mox::IMoxDecoderModule* module = plugin_.CreateModule(&host);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(host.ServicesQueries(), 1);
    EXPECT_EQ(host.CreateObjectCalls(), 1);
    EXPECT_TRUE(host.LastCreateObjectWasForStore());
    EXPECT_EQ(RefCount(host), 1u) << "the services object is released right after use";
    EXPECT_EQ(RefCount(store), 2u);
    EXPECT_EQ(module->Release(), 0u);
    EXPECT_EQ(RefCount(store), 1u);
}

// Both ways of ending up without a host store must lead to the same behaviour: the services query
// is refused, or it succeeds and CreateObject yields nothing.
TEST_F(ModuleTest, WithoutAStoreFromTheHostTheModuleRunsOnAnEmptyOne)
{
    struct Case {
        const char* name;
        FakeHostOptions options;
        // CreateObject can only be reached through a services object, so the first case wants 0
        // calls and the second wants 1.
        int wantCreateObjectCalls;
    };
    const Case cases[] = {
        {"host without IMoxHostServices", {false, true}, 0},
        {"host whose CreateObject makes no store", {true, false}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingStore store;
        // A usable path is planted in the host's store, so that a module reading from there would
        // show up in GetStrCount below.
        store.Store().Override("TimidiCPPath", "/opt/Timidi95/TimidiCP.exe");
        FakeHost host(&store, c.options);
        mox::IMoxDecoderModule* module = plugin_.CreateModule(&host);
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(host.ServicesQueries(), 1);
        EXPECT_EQ(host.CreateObjectCalls(), c.wantCreateObjectCalls);
        EXPECT_EQ(RefCount(host), 1u);
        // A changed value is still taken (and dropped), and an action reads
        // its path from the empty store, never from the host's.
        EXPECT_EQ(module->ApplySetting(u"General", u"MultiportMode", 0, 0, u"1"), 2);
        // The action finds no path in the empty store and returns 0, while the changed value above
        // returns 2.
        EXPECT_EQ(module->ApplySetting(u"General", u"ExecTimidi95", 0, 0, u""), 0);
        EXPECT_EQ(store.GetStrCount(), 0);
        EXPECT_EQ(store.WriteCount(), 0);
        EXPECT_EQ(RefCount(store), 1u);
        EXPECT_EQ(module->Release(), 0u);
    }
}

// With no host to query, creation must still succeed, and a changed setting gives 2 just as it
// does with a host that has no store.
TEST_F(ModuleTest, ANullHostGetsAModuleOnAnEmptyStore)
{
    mox::IMoxDecoderModule* module = plugin_.CreateModule(nullptr);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->ApplySetting(u"General", u"SkipSilence", 0, 0, u"1"), 2);
    EXPECT_EQ(module->Release(), 0u);
}

// The module's count is followed step by step. AddRef and Release return the new count, so the
// test reads it from their results.
TEST_F(ModuleTest, ReferenceCountsAndQueriesFollowTheComponentObjectRules)
{
    host::SettingsStore store{kNoSettingsFile};
    host::HostServices services(&store);
    mox::IMoxDecoderModule* module = plugin_.CreateModule(&services);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->AddRef(), 2u);
    EXPECT_EQ(module->Release(), 1u);

    // A null out pointer is refused even though the interface asked for is one the module has.
    EXPECT_EQ(module->QueryInterface(&mox::kIidIMoxDecoderModule, nullptr), mox::E_INVALIDARG);
    void* out = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(module->QueryInterface(&mox::kIidIMoxDecoder, &out), mox::E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(module->QueryInterface(&mox::kIidIMoxConfig, &out), mox::E_NOINTERFACE);
    // AddRef doubles as a probe here: 2 means the count was still 1 after the three failed
    // queries.
    EXPECT_EQ(module->AddRef(), 2u) << "a refused query takes no reference";
    EXPECT_EQ(module->Release(), 1u);

    EXPECT_EQ(module->QueryInterface(&mox::kIidIUnknown, &out), mox::S_OK);
    // Both interfaces must come back as the same address, because component-object identity is
    // decided by comparing IUnknown pointers.
    EXPECT_EQ(out, static_cast<void*>(module));
    EXPECT_EQ(module->QueryInterface(&mox::kIidIMoxDecoderModule, &out), mox::S_OK);
    EXPECT_EQ(out, static_cast<void*>(module));
    // The creator's reference and the two successful queries make 3, so the releases report 2, 1
    // and finally 0.
    EXPECT_EQ(module->Release(), 2u);
    EXPECT_EQ(module->Release(), 1u);
    // The module's count is 1 here and the store's is 2: extra references on the module never
    // became extra references on the store.
    EXPECT_EQ(RefCount(store), 2u);
    EXPECT_EQ(module->Release(), 0u);
    EXPECT_EQ(RefCount(store), 1u);
}

TEST_F(ModuleTest, EachModuleIsItsOwnObjectOnTheSameStore)
{
    host::SettingsStore store{kNoSettingsFile};
    host::HostServices services(&store);
    mox::IMoxDecoderModule* first = plugin_.CreateModule(&services);
    mox::IMoxDecoderModule* second = plugin_.CreateModule(&services);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // One reference is the test's and each of the two modules holds one, so releasing them in turn
    // gives 2 and then 1.
    EXPECT_EQ(RefCount(store), 3u);
    first->Release();
    EXPECT_EQ(RefCount(store), 2u);
    second->Release();
    EXPECT_EQ(RefCount(store), 1u);
}

// GetInfo hands out the same pointer as its result and through its argument, and a second call
// repeats it. The caller gets no copy to free.
TEST_F(ModuleTest, TheDescriptionIsFixedAndStaysAtOneAddress)
{
    host::SettingsStore store{kNoSettingsFile};
    host::HostServices services(&store);
    mox::IMoxDecoderModule* module = plugin_.CreateModule(&services);
    ASSERT_NE(module, nullptr);
    const mox::ModuleInfo* viaOut = nullptr;
    const mox::ModuleInfo* info = module->GetInfo(&viaOut);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(viaOut, info);
    EXPECT_EQ(module->GetInfo(&viaOut), info);

    // The expected values are written as literals, so a change in what the module reports fails
    // here.
    EXPECT_EQ(info->size, 104u);
    EXPECT_EQ(info->revision, 200u);
    EXPECT_EQ(info->version, 8u);
    EXPECT_EQ(info->option1, 0u);
    EXPECT_TRUE(mox::SameGuid(info->moduleGuid, mox::kVelmidiModuleGuid));
    EXPECT_EQ(std::u16string(info->displayName), u"Velmidi MIDI Decoder v0.08");
    ASSERT_NE(info->notice, nullptr);
    const std::u16string notice(info->notice);
    // The notice must be two non-empty lines parted by a single line feed. For "a\nb" the feed is
    // at 1 and the size is 3, so 1 > 0 and 2 < 3 both hold.
    const auto lineFeed = notice.find(u'\n');
    ASSERT_NE(lineFeed, std::u16string::npos);
    EXPECT_GT(lineFeed, 0u) << "a line for the plug-in";
    EXPECT_LT(lineFeed + 1, notice.size()) << "a line for the renderer package";
    EXPECT_EQ(notice.find(u'\n', lineFeed + 1), std::u16string::npos);
    EXPECT_EQ(notice.find(u'\r'), std::u16string::npos);
    EXPECT_EQ(std::u16string(info->extensions), u".mid");
    ASSERT_NE(info->extraText, nullptr);
    EXPECT_EQ(info->extraText[0], u'\0');
    EXPECT_EQ(info->reserved1, 0u);
    EXPECT_EQ(info->reserved2, 0u);
    EXPECT_EQ(info->option2, 0u);
    EXPECT_EQ(info->option3, 1u);
    for (const std::uint32_t word : info->reserved3) EXPECT_EQ(word, 0u);
    module->Release();
}

TEST_F(ModuleTest, OpenWithoutADecoderWritesNullAndReturnsZero)
{
    host::SettingsStore store{kNoSettingsFile};
    host::HostServices services(&store);
    mox::IMoxDecoderModule* module = plugin_.CreateModule(&services);
    ASSERT_NE(module, nullptr);
    // Not a MIDI file: no decoder can come of it.
    host::SongFile file({'n', 'o', 't', ' ', 'm', 'i', 'd', 'i'}, "/nonexistent/song.mid");
    mox::SoundInfo requested{};
    requested.size = sizeof requested;
    // The marker shows that a failed Open overwrites the caller's pointer with null.
    mox::IMoxDecoder* decoder = reinterpret_cast<mox::IMoxDecoder*>(0x1234);
    EXPECT_EQ(module->Open(&requested, &file, nullptr, &decoder), 0u);
    EXPECT_EQ(decoder, nullptr);
    // The file object is a local of this test, so a reference kept by the module after a failed
    // Open would outlive it.
    EXPECT_EQ(RefCount(file), 1u);
    EXPECT_EQ(module->Release(), 0u);
}

}  // namespace
}  // namespace velmidi::plugin
