// The single-port decoder's operations that need no renderer, and what its
// destruction does with the song file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "hosting/host_objects.h"
#include "renderer/reserved.h"
#include "renderer_harness.h"
#include "support/ref_count.h"

namespace velmidi::renderer {
namespace {

using testing::DecoderPtr;
using testing::ScratchFolder;

TEST(SinglePortDecoder, StartsWithAnEmptyDescriptionAndAClosedLink)
{
    DecoderPtr decoder(new VelmidiSinglePortDecoder());
    mox::SoundInfo want = {};
    // The comparison covers the whole struct, so in a new description every field but the size
    // must be zero.
    want.size = 100;
    EXPECT_EQ(std::memcmp(&decoder->info, &want, sizeof want), 0);
    EXPECT_EQ(decoder->hostFile, nullptr);
    EXPECT_EQ(decoder->link.processInfo.process.Get(), nullptr);
    EXPECT_EQ(decoder->link.sharedBlock, nullptr);
}

TEST(SinglePortDecoder, SelectRefusesSongsBeyondTheCount)
{
    struct Case {
        const char* name;
        std::uint32_t songIndex;
        std::uint32_t want;
    };
    // With a count of 1, index 0 is accepted as well as index 1, and both give the same
    // description.
    const Case cases[] = {
        {"first song", 1, 1}, {"index zero", 0, 1}, {"second song", 2, 0}, {"largest", ~0u, 0}};
    DecoderPtr decoder(new VelmidiSinglePortDecoder());
    decoder->info.songCount = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pointer starts at the address of the case, which is never read through. A refusal
        // has to replace it with null, so a Select that left it untouched would fail in every
        // case.
        const mox::SoundInfo* out = reinterpret_cast<const mox::SoundInfo*>(&c);
        EXPECT_EQ(decoder->Select(c.songIndex, &out, nullptr, 0), c.want);
        EXPECT_EQ(out, c.want == 1 ? &decoder->info : nullptr);
        // A caller may pass no place for the description; the answer stays the same.
        EXPECT_EQ(decoder->Select(c.songIndex, nullptr, nullptr, 0), c.want);
    }
}

TEST(SinglePortDecoder, ClosedLinkRendersNothingAndStaysPut)
{
    DecoderPtr decoder(new VelmidiSinglePortDecoder());
    decoder->info.bitsPerSample = 16;
    // Starting away from 0 makes it visible if Seek to 0 moved anything.
    decoder->link.positionFrames = 500;
    // Sixteen frames of 16-bit stereo take exactly these 64 bytes. The fill pattern tells an
    // untouched buffer from one that was silenced with zeros.
    std::uint8_t buffer[64];
    std::memset(buffer, 0xA5, sizeof buffer);
    EXPECT_EQ(decoder->Render(buffer, 16), 0u);
    EXPECT_EQ(buffer[0], 0xA5);
    EXPECT_EQ(decoder->Seek(0, 0), 500u);
    EXPECT_EQ(decoder->link.positionFrames, 500u);
}

TEST(SinglePortDecoder, ReservedIgnoresItsArgumentsAndAnswersZero)
{
    DecoderPtr decoder(new VelmidiSinglePortDecoder());
    int anything = 0;
    EXPECT_EQ(decoder->Reserved(nullptr, nullptr), 0);
    EXPECT_EQ(decoder->Reserved(&anything, decoder.get()), 0);
    EXPECT_EQ(DecoderReserved(&anything, nullptr), 0);
}

TEST(SinglePortDecoder, EmptyRendererPathFailsBeforeOpeningAnything)
{
    // The second census runs while the decoder is still alive, so it also counts what a failed
    // Launch would hold until destruction.
    const testing::Census before = testing::TakeCensus();
    RenderSettings settings = testing::SettingsFor("");
    DecoderPtr decoder(new VelmidiSinglePortDecoder());
    EXPECT_EQ(decoder->Launch(settings, nullptr, u"/nowhere/song.mid", 0), 0u);
    EXPECT_EQ(decoder->link.answerEvent.Get(), nullptr);
    EXPECT_EQ(decoder->link.linkName[0], 0);
    EXPECT_EQ(testing::TakeCensus(), before);
}

TEST(SinglePortDecoder, DestructionDeletesATemporarySongButKeepsTheHostsFile)
{
    ScratchFolder folder;
    const RenderSettings settings = testing::SettingsFor(testing::FaultyRenderer(folder, "pattern"));
    const std::filesystem::path temporary = folder.WriteFile("port0.mid", {1, 2, 3});
    const std::filesystem::path hosts = folder.WriteFile("song.mid", {1, 2, 3});

    // No hostFile is set on this decoder, so its destruction treats the song as temporary and
    // deletes it.
    DecoderPtr splitPath = testing::LaunchDecoder(settings, temporary);
    ASSERT_NE(splitPath, nullptr);
    splitPath.reset();
    EXPECT_FALSE(std::filesystem::exists(temporary));

    host::SongFile file({}, hosts.string());
    DecoderPtr directPath = testing::LaunchDecoder(settings, hosts);
    ASSERT_NE(directPath, nullptr);
    // The decoder gives up one reference to its hostFile when it is destroyed, so the test takes
    // that reference first. The count of 1 afterwards is the one the file started with.
    file.AddRef();
    directPath->hostFile = &file;
    directPath.reset();
    EXPECT_EQ(testing::RefCount(file), 1u);
    EXPECT_TRUE(std::filesystem::exists(hosts));
}

}  // namespace
}  // namespace velmidi::renderer
