// The renderer program with FluidSynth and the default GM SoundFont: a short
// song through the protocol is not silent, and its notes start where their
// events fall, counted from the first note.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "protocol_client.h"
#include "support/smf_builder.h"
#include "synth/renderer_config.h"

namespace velmidi::testing {
namespace {

// FluidSynth starts a note at the next of its 64-frame internal blocks, and a
// claves sample takes a few milliseconds to rise above the threshold.
constexpr std::uint64_t kFluidBlockFrames = 64;
constexpr std::uint64_t kRiseFrames = 441;

// Frame of the first sample at or above threshold from frame from on.
std::uint64_t FirstLoudFrame(const std::vector<std::int16_t>& pcm, std::uint64_t from, int threshold)
{
    for (std::uint64_t f = from; 2 * f + 1 < pcm.size(); ++f) {
        if (std::abs(pcm[2 * f]) >= threshold || std::abs(pcm[2 * f + 1]) >= threshold) return f;
    }
    return ~std::uint64_t{0};
}

TEST(FluidRender, NotesStartAtTheirFramesAndTheSongIsNotSilent)
{
    if (!VELMIDI_HAVE_FLUIDSYNTH) GTEST_SKIP() << "built without FluidSynth";
    if (!std::filesystem::exists(synth::kDefaultSoundFont)) GTEST_SKIP() << "no default GM SoundFont";
    const char* engine = std::getenv("VELMIDI_ENGINE");
    if (engine && std::string(engine) == "tone") GTEST_SKIP() << "VELMIDI_ENGINE=tone";

    ScratchFolder folder;
    folder.WriteText("velmidi-renderer.ini", std::string("soundfont=") + synth::kDefaultSoundFont + "\n");
    const auto exe = LinkRenderer(folder, "TimidiCP.exe");
    // Claves (key 75) at 400, 1400 and 2650 ms; one tick is one millisecond.
    const Bytes song = SmfBuilder(0, 500)
                           .Track({Delta(0), Tempo(500000), Delta(0), SysEx(GsResetMessage()), Delta(400),
                                   NoteOn(9, 75, 127), Delta(50), NoteOff(9, 75), Delta(950),
                                   NoteOn(9, 75, 127), Delta(50), NoteOff(9, 75), Delta(1200),
                                   NoteOn(9, 75, 127), Delta(50), NoteOff(9, 75), Delta(0), EndOfTrack()})
                           .Build();
    const auto path = folder.Write("claves.mid", song);
    ProtocolClient client(UniqueLinkName());
    ASSERT_TRUE(client.Spawn(exe, {exe.string(), path.string(), "",
                                   std::to_string(platform::CurrentProcessId()), client.LinkName()}));
    ASSERT_EQ(client.AwaitAnswer(), ProtocolClient::kAnswered);
    ASSERT_TRUE(client.Connect());
    ASSERT_EQ(client.ExchangeFormat(44100), ProtocolClient::kAnswered);
    ASSERT_EQ(client.Block()->command, -1);
    const std::vector<std::int16_t> pcm = client.PullSong();
    EXPECT_TRUE(client.ShutDown());

    int peak = 0;
    for (std::int16_t v : pcm) peak = std::max(peak, std::abs(static_cast<int>(v)));
    ASSERT_GT(peak, 1000) << "the song came out silent";
    const int threshold = peak / 20;
    const std::uint64_t expected[] = {0, 44100, 99225};  // (t - 400 ms) x 44.1
    std::uint64_t searchFrom = 0;
    for (std::uint64_t want : expected) {
        SCOPED_TRACE(want);
        const std::uint64_t onset = FirstLoudFrame(pcm, searchFrom, threshold);
        EXPECT_GE(onset, want);
        EXPECT_LE(onset, want + kFluidBlockFrames + kRiseFrames);
        searchFrom = want + 22050;  // past this note's ring, before the next
    }
    // Each note is short: the song ends within its release tail.
    EXPECT_LT(pcm.size() / 2, 99225u + 5u * 44100u);
}

}  // namespace
}  // namespace velmidi::testing
