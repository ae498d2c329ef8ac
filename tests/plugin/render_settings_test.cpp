// The settings snapshot: what each stored value reads as, and which way a
// song is rendered when the mode is left to the renderer's file name.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "hosting/settings_store.h"
#include "platform/platform.h"
#include "plugin/null_config.h"
#include "renderer/renderer.h"
#include "support/fake_host.h"

namespace velmidi::renderer {
namespace {

using testing::RecordingStore;

// The host's own store with no settings file: it lives in memory alone.
const std::filesystem::path kNoSettingsFile;

// A path in the platform's own form: parts joined by its separator.
std::u16string PathOf(std::initializer_list<const char16_t*> parts)
{
    // PathOf({u"", u"opt", u"TimidiS4.exe"}) gives separator, opt, separator, TimidiS4.exe: an
    // empty first part is how a caller asks for a leading separator.
    std::u16string path;
    bool first = true;
    for (const char16_t* part : parts) {
        // The flag, not path.empty(), tells whether a part came before. After an empty first part
        // the path is still empty, and a test on the text would drop the leading separator.
        if (!first) path += platform::PathSeparator();
        path += part;
        first = false;
    }
    return path;
}

// Each row stores a single key, so the other two want columns hold what an absent key reads as:
// -1, 0 and 44100.
TEST(RenderSettingsTest, StoredValuesAreCheckedAgainstWhatTheRenderersTake)
{
    struct Case {
        const char* name;
        const char16_t* key;
        // The stored value is 64 bits wide while the settings fields are compared as 32 bits.
        // Several rows set bits above the low 32 to pin down how the value is narrowed.
        std::int64_t stored;
        std::int32_t wantMultiportMode;
        std::int32_t wantSkipSilence;
        std::int32_t wantSampleRate;
    };
    // Narrowing differs by key. For SampleRate, (7 << 32) + 48000 keeps its low 32 bits and reads
    // as 48000. For SkipSilence, 1 << 32 has nothing but zeros in its low 32 bits and still reads
    // as 1, so that value has to be compared with zero at its full width, before it is cut. Rates
    // outside the four accepted ones become 44100, also when the sign alone would be acceptable.
    const Case cases[] = {
        {"multiport mode 0 stands", u"MultiportMode", 0, 0, 0, 44100},
        {"multiport mode 1 stands", u"MultiportMode", 1, 1, 0, 44100},
        {"multiport mode -1 stands", u"MultiportMode", -1, -1, 0, 44100},
        {"multiport mode 2 reads as -1", u"MultiportMode", 2, -1, 0, 44100},
        {"multiport mode -2 reads as -1", u"MultiportMode", -2, -1, 0, 44100},
        {"multiport mode 1 above the low 32 bits still reads as 1", u"MultiportMode",
         (std::int64_t{1} << 32) + 1, 1, 0, 44100},
        {"skip silence 1 is on", u"SkipSilence", 1, -1, 1, 44100},
        {"skip silence 5 is on", u"SkipSilence", 5, -1, 1, 44100},
        {"skip silence 2^32 is on", u"SkipSilence", std::int64_t{1} << 32, -1, 1, 44100},
        {"skip silence -1 is on", u"SkipSilence", -1, -1, 1, 44100},
        {"skip silence 0 is off", u"SkipSilence", 0, -1, 0, 44100},
        {"sample rate 48000 stands", u"SampleRate", 48000, -1, 0, 48000},
        {"sample rate -44100 stands", u"SampleRate", -44100, -1, 0, -44100},
        {"sample rate -48000 stands", u"SampleRate", -48000, -1, 0, -48000},
        {"sample rate 22050 reads as 44100", u"SampleRate", 22050, -1, 0, 44100},
        {"sample rate 96000 reads as 44100", u"SampleRate", 96000, -1, 0, 44100},
        {"sample rate 0 reads as 44100", u"SampleRate", 0, -1, 0, 44100},
        {"sample rate 48000 above the low 32 bits still reads as 48000", u"SampleRate",
         (std::int64_t{7} << 32) + 48000, -1, 0, 48000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each row keeps an earlier row's key from carrying over and lets the call
        // counts below refer to one read of the settings.
        RecordingStore store;
        // The value is put in through the inner store, and WriteCount() must still be 0 below, so
        // this preparation does not count as a write.
        store.Store().SetInt(u"General", c.key, c.stored);
        const RenderSettings settings = ReadRenderSettings(&store);
        EXPECT_EQ(settings.multiportMode, c.wantMultiportMode);
        EXPECT_EQ(settings.skipSilence, c.wantSkipSilence);
        EXPECT_EQ(settings.sampleRate, c.wantSampleRate);
        EXPECT_EQ(settings.loopCount, 0);
        EXPECT_EQ(settings.loopFadeMs, 0);
        // Five matches one read for each integer field compared above. A further integer setting,
        // or a key read twice, changes this number.
        EXPECT_EQ(store.GetIntCount(), 5);
        // A value that is out of range is corrected in the snapshot alone; the stored one is not
        // written back.
        EXPECT_EQ(store.WriteCount(), 0);
    }
}

// Out of range means 0, not the nearest bound: 100 passes give 0 rather than 99, and a fade of
// 60001 gives 0 rather than 60000. The value is narrowed before it is checked: (1 << 32) + 2
// becomes 2 and stands, whereas a check on all 64 bits would have turned it down.
TEST(RenderSettingsTest, LoopValuesOutOfRangePlayTheSongAsWritten)
{
    struct Case {
        const char* name;
        const char16_t* key;
        std::int64_t stored;
        std::int32_t wantLoopCount;
        std::int32_t wantLoopFadeMs;
    };
    const Case cases[] = {
        {"no loops", u"LoopCount", 0, 0, 0},
        {"three passes", u"LoopCount", 3, 3, 0},
        {"the most passes", u"LoopCount", 99, 99, 0},
        {"too many passes read as 0", u"LoopCount", 100, 0, 0},
        {"a negative count reads as 0", u"LoopCount", -1, 0, 0},
        {"a count above the low 32 bits keeps them", u"LoopCount", (std::int64_t{1} << 32) + 2, 2, 0},
        {"a second's fade", u"LoopFadeMs", 1000, 0, 1000},
        {"the longest fade", u"LoopFadeMs", 60000, 0, 60000},
        {"a longer fade reads as none", u"LoopFadeMs", 60001, 0, 0},
        {"a negative fade reads as none", u"LoopFadeMs", -5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::SettingsStore store{kNoSettingsFile};
        store.SetInt(u"General", c.key, c.stored);
        const RenderSettings settings = ReadRenderSettings(&store);
        EXPECT_EQ(settings.loopCount, c.wantLoopCount);
        EXPECT_EQ(settings.loopFadeMs, c.wantLoopFadeMs);
        // The seven's values are untouched by the two.
        EXPECT_EQ(settings.multiportMode, -1);
        EXPECT_EQ(settings.skipSilence, 0);
        EXPECT_EQ(settings.sampleRate, 44100);
    }
}

TEST(RenderSettingsTest, TheRendererPathIsReadWholeAndCutToThePathBuffer)
{
    host::SettingsStore store{kNoSettingsFile};
    const std::u16string path = PathOf({u"", u"opt", u"Timidi95", u"TimidiS4.exe"});
    store.SetStr(u"General", u"TimidiCPPath", path.c_str());
    // Building the string reads up to the first zero unit, so this also relies on rendererPath
    // being terminated.
    EXPECT_EQ(std::u16string(ReadRenderSettings(&store).rendererPath), path);

    // The text has to be longer than kPathUnits - 1 for the cut to be tested; with a larger buffer
    // substr would return all 400 units and the comparison would no longer show a cut.
    const std::u16string overlong(400, u'a');
    store.SetStr(u"General", u"TimidiCPPath", overlong.c_str());
    const RenderSettings cut = ReadRenderSettings(&store);
    // One unit of the buffer goes to the terminating zero, which leaves kPathUnits - 1 units of
    // the path.
    EXPECT_EQ(std::u16string(cut.rendererPath), overlong.substr(0, kPathUnits - 1));
}

TEST(RenderSettingsTest, AnEmptyStoreGivesTheDefaultsAndTheSplitMode)
{
    plugin::ZuMoxNullConfig* nullStore = new plugin::ZuMoxNullConfig();
    host::SettingsStore emptyStore{kNoSettingsFile};
    // The casts give both elements the same pointer type; a braced list of two different pointer
    // types could not be looped over.
    for (mox::IMoxConfig* store :
         {static_cast<mox::IMoxConfig*>(nullStore), static_cast<mox::IMoxConfig*>(&emptyStore)}) {
        const RenderSettings settings = ReadRenderSettings(store);
        EXPECT_EQ(settings.rendererPath[0], u'\0');
        EXPECT_EQ(settings.multiportMode, -1);
        EXPECT_EQ(settings.skipSilence, 0);
        EXPECT_EQ(settings.sampleRate, 44100);
        // Mode -1 leaves the choice to the file name, and an empty path has none that matches, so
        // the result is the split mode.
        EXPECT_EQ(ResolveMultiportMode(settings), PortMode::SplitPerPort);
    }
    // The null store was made with new and is given up through Release(), while the other store is
    // a local object and ends with its scope.
    nullStore->Release();
}

// The name counts only when it is the whole last component and a separator stands before it. So
// TimidiS4.exe.bak fails as a longer name, a folder called TimidiS4.exe fails as it is not last,
// and the bare name fails for want of a separator.
TEST(RenderSettingsTest, ModeLeftOpenIsResolvedByTheRenderersFileName)
{
    struct Case {
        const char* name;
        std::int32_t multiportMode;
        std::u16string rendererPath;
        PortMode want;
    };
    const Case cases[] = {
        {"TimidiS4.exe gives one renderer", -1, PathOf({u"", u"opt", u"TimidiS4.exe"}),
         PortMode::OneRenderer},
        {"timidis4.EXE in any case gives one renderer", -1, PathOf({u"", u"opt", u"timidis4.EXE"}),
         PortMode::OneRenderer},
        {"TimidiCP.exe gives a renderer per port", -1, PathOf({u"", u"opt", u"TimidiCP.exe"}),
         PortMode::SplitPerPort},
        {"any other name gives a renderer per port", -1, PathOf({u"", u"opt", u"TimidiS4.exe.bak"}),
         PortMode::SplitPerPort},
        {"the bare name without a folder gives a renderer per port", -1, u"TimidiS4.exe",
         PortMode::SplitPerPort},
        {"only the last component counts", -1, PathOf({u"", u"TimidiS4.exe", u"TimidiCP.exe"}),
         PortMode::SplitPerPort},
        {"an empty path gives a renderer per port", -1, u"", PortMode::SplitPerPort},
        {"mode 0 stands whatever the name", 0, PathOf({u"", u"opt", u"TimidiS4.exe"}),
         PortMode::SplitPerPort},
        {"mode 1 stands whatever the name", 1, PathOf({u"", u"opt", u"TimidiCP.exe"}), PortMode::OneRenderer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::SettingsStore store{kNoSettingsFile};
        store.SetInt(u"General", u"MultiportMode", c.multiportMode);
        store.SetStr(u"General", u"TimidiCPPath", c.rendererPath.c_str());
        // Each row runs through the store and ReadRenderSettings first, so the modes -1, 0 and 1
        // must also survive the range check there.
        EXPECT_EQ(ResolveMultiportMode(ReadRenderSettings(&store)), c.want);
    }
}

// Both stored modes read as -1, and the two file names then lead to opposite results. That shows
// the name decides, not a fixed fallback for bad values.
TEST(RenderSettingsTest, AStoredModeOutsideTheRangeIsResolvedByTheFileName)
{
    host::SettingsStore store{kNoSettingsFile};
    store.SetInt(u"General", u"MultiportMode", 2);
    store.SetStr(u"General", u"TimidiCPPath", PathOf({u"", u"opt", u"TimidiS4.exe"}).c_str());
    EXPECT_EQ(ResolveMultiportMode(ReadRenderSettings(&store)), PortMode::OneRenderer);
    // The same store is used again, so both keys are overwritten before the settings are read a
    // second time.
    store.SetInt(u"General", u"MultiportMode", -2);
    store.SetStr(u"General", u"TimidiCPPath", PathOf({u"", u"opt", u"TimidiCP.exe"}).c_str());
    EXPECT_EQ(ResolveMultiportMode(ReadRenderSettings(&store)), PortMode::SplitPerPort);
}

}  // namespace
}  // namespace velmidi::renderer
