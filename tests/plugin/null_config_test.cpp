// The empty fallback store: reads give their defaults within the caller's
// buffer, and the component-object rules hold for it as for every object.
#include "plugin/null_config.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velmidi::plugin {
namespace {

// The result is the size of the whole default with its terminator, (length + 1) * 2 bytes,
// whatever was copied. "abcde" into 10 bytes stores "abcd" and a terminator, and returns 12, which
// tells the caller that the text was cut.
TEST(NullConfigTest, GetStrCopiesTheDefaultCutToTheBufferAndReportsItsFullSize)
{
    struct Case {
        const char* name;
        std::uint32_t sizeBytes;
        const char16_t* def;
        std::u16string want;
        std::uint32_t wantResult;
    };
    const Case cases[] = {
        {"empty default in a path buffer", 520, u"", u"", 2},
        {"null default reads as empty", 520, nullptr, u"", 2},
        {"default that fits", 520, u"C:\\x.exe", u"C:\\x.exe", 18},
        {"default exactly filling the buffer", 10, u"abcd", u"abcd", 10},
        {"default one unit too long", 10, u"abcde", u"abcd", 12},
        {"default far longer than the buffer", 8, u"TimidiCP.exe", u"Tim", 26},
        {"odd byte size rounds down to whole units", 9, u"abcdef", u"abc", 14},
        {"room for the terminator only", 2, u"abc", u"", 8},
    };
    // The store is made with one reference and is given up through Release, never with delete. One
    // object serves every case.
    ZuMoxNullConfig* store = new ZuMoxNullConfig();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Four spare units follow the stated size, all prefilled with a mark. For 9 bytes the
        // buffer has 8 units, and those from index 4 on must keep the mark.
        std::vector<char16_t> buffer(c.sizeBytes / 2 + 4, u'#');
        const std::uint32_t result =
            store->GetStr(u"General", u"TimidiCPPath", buffer.data(), c.sizeBytes, c.def);
        EXPECT_EQ(result, c.wantResult);
        EXPECT_EQ(std::u16string(buffer.data()), c.want);
        // Nothing written past the size given.
        for (std::size_t i = c.sizeBytes / 2; i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], u'#') << "unit " << i;
    }
    EXPECT_EQ(store->Release(), 0u);
}

// Even the terminator has no room here, so nothing may be written, yet the result is still the
// full size: (3 + 1) * 2 = 8.
TEST(NullConfigTest, GetStrWithAZeroSizeTouchesNothing)
{
    ZuMoxNullConfig* store = new ZuMoxNullConfig();
    char16_t buffer[2] = {u'#', u'#'};
    EXPECT_EQ(store->GetStr(u"General", u"TimidiCPPath", buffer, 0, u"abc"), 8u);
    EXPECT_EQ(buffer[0], u'#');
    store->Release();
}

// The buffer has 40 bytes but only 32 are announced, so the last 8 show whether the fill stops
// where it should.
TEST(NullConfigTest, GetBinZeroFillsTheWholeBufferAndReturnsZero)
{
    ZuMoxNullConfig* store = new ZuMoxNullConfig();
    std::uint8_t buffer[40];
    for (auto& byte : buffer) byte = 0xAB;
    EXPECT_EQ(store->GetBin(u"General", u"Blob", buffer, 32), 0);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(buffer[i], 0) << "byte " << i;
    for (int i = 32; i < 40; ++i) EXPECT_EQ(buffer[i], 0xAB) << "byte " << i;
    store->Release();
}

// Each value read back after a write has a default that differs from what was written, so a store
// that kept the write would be noticed.
TEST(NullConfigTest, NumbersReadAsTheirDefaultsAndWritesAreDropped)
{
    ZuMoxNullConfig* store = new ZuMoxNullConfig();
    store->SetInt(u"General", u"MultiportMode", 1);
    store->SetStr(u"General", u"TimidiCPPath", u"/opt/TimidiS4.exe");
    store->SetFloat(u"General", u"Gain", 2.0);
    EXPECT_EQ(store->GetInt(u"General", u"MultiportMode", -1), -1);
    EXPECT_EQ(store->GetInt(u"General", u"SampleRate", 44100), 44100);
    // Comparing exactly is fine because 0.5 is held exactly in binary and comes back without
    // arithmetic.
    EXPECT_EQ(store->GetFloat(u"General", u"Gain", 0.5), 0.5);
    char16_t path[260];
    store->GetStr(u"General", u"TimidiCPPath", path, sizeof path, u"");
    EXPECT_EQ(std::u16string(path), u"");
    store->Release();
}

TEST(NullConfigTest, AnswersItsOwnInterfacesOnly)
{
    ZuMoxNullConfig* store = new ZuMoxNullConfig();
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(store->QueryInterface(&mox::kIidIMoxConfig, &out), mox::S_OK);
    // The cast to IMoxConfig comes before the comparison as void*, since the address of a base
    // need not equal that of the whole object.
    EXPECT_EQ(out, static_cast<mox::IMoxConfig*>(store));
    EXPECT_EQ(store->QueryInterface(&mox::kIidIUnknown, &out), mox::S_OK);
    EXPECT_EQ(out, static_cast<mox::IMoxConfig*>(store));
    // The pointer still holds the last successful answer, so null here proves that the refusal
    // cleared it.
    EXPECT_EQ(store->QueryInterface(&mox::kIidIMoxDecoderModule, &out), mox::E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(store->QueryInterface(&mox::kIidIMoxConfig, nullptr), mox::E_INVALIDARG);
    // Two references taken by the successful queries, plus the creator's.
    EXPECT_EQ(store->Release(), 2u);
    EXPECT_EQ(store->Release(), 1u);
    // The count can rise again from 1; only the step to 0 ends the object.
    EXPECT_EQ(store->AddRef(), 2u);
    EXPECT_EQ(store->Release(), 1u);
    EXPECT_EQ(store->Release(), 0u);
}

}  // namespace
}  // namespace velmidi::plugin
