// --soundfont through FluidSynth: several are stacked as fluidsynth stacks
// them, each later one on top; one that does not load is named as given,
// refused as a bad value, and the SoundFont libraries' raw lines stay out of
// sight unless -v is given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host_runner.h"

namespace velmidi::testing {
namespace {

// sox is needed only to measure the output. No installed SoundFont is required, since the tests
// build their own.
bool CanPlayFluidSynth()
{
    return VELMIDI_HAVE_FLUIDSYNTH && std::system("command -v sox >/dev/null 2>&1") == 0;
}

// Writes the low byte first, as RIFF files need: 44100 (0xAC44) in 4 bytes becomes 44 AC 00 00.
void PutLE(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

// Names in SoundFont records are fixed at 20 bytes, so short ones are filled up with zeros.
std::string Name20(const char* name)
{
    std::string out(name);
    out.resize(20, '\0');
    return out;
}

// The size counts the body alone, without the 8 bytes of id and size. No pad byte is added, though
// RIFF wants one after an odd body, so callers must pass bodies of even length, as all those below
// are.
std::string Chunk(const char* id, const std::string& body)
{
    std::string out(id, 4);
    PutLE(out, static_cast<std::uint32_t>(body.size()), 4);
    return out + body;
}

// The list type is part of the body, so the size written includes its 4 bytes.
std::string List(const char* type, const std::string& chunks)
{
    return Chunk("LIST", std::string(type, 4) + chunks);
}

// A SoundFont of one preset (bank 0, program 0) playing one looped mono
// sample: a square wave of amplitude level, or silence for level 0.
std::string OnePresetSoundFont(std::int16_t level)
{
    constexpr std::uint32_t kPoints = 1000;
    std::string samples;
    // The sign flips every 50 points, so a period is 100 points. The cast to 16 bits keeps
    // negative values in two's complement: -16000 becomes 0xC180, written as 80 C1.
    for (std::uint32_t i = 0; i < kPoints + 46; ++i)  // 46 zero points must follow a sample
        PutLE(samples, static_cast<std::uint16_t>(i < kPoints ? ((i / 50) % 2 ? level : -level) : 0), 2);
    // The explicit lengths are needed because a string built from a plain literal would end at its
    // first zero byte. They also keep the bodies even.
    std::string info = Chunk("ifil", std::string("\x02\x00\x01\x00", 4)) +
                       Chunk("isng", std::string("EMU8000\0", 8)) + Chunk("INAM", std::string("Test\0\0", 6));
    std::string phdr = Name20("Square");
    PutLE(phdr, 0, 2), PutLE(phdr, 0, 2), PutLE(phdr, 0, 2), PutLE(phdr, 0, 4), PutLE(phdr, 0, 4),
        PutLE(phdr, 0, 4);
    // Each table ends with a terminal record, since an entry's extent is read from the next one's
    // index. Square starts at bag 0 and EOP at bag 1, so the preset has exactly one zone.
    phdr += Name20("EOP");
    PutLE(phdr, 0, 2), PutLE(phdr, 0, 2), PutLE(phdr, 1, 2), PutLE(phdr, 0, 4), PutLE(phdr, 0, 4),
        PutLE(phdr, 0, 4);
    std::string pbag, pgen, inst, ibag, igen, shdr;
    PutLE(pbag, 0, 2), PutLE(pbag, 0, 2), PutLE(pbag, 1, 2), PutLE(pbag, 0, 2);
    PutLE(pgen, 41, 2), PutLE(pgen, 0, 2), PutLE(pgen, 0, 2), PutLE(pgen, 0, 2);  // instrument 0
    inst = Name20("Square");
    PutLE(inst, 0, 2);
    inst += Name20("EOI");
    PutLE(inst, 1, 2);
    // The terminal bag points at generator 2, so the single zone owns both generators below. The
    // sample generator (53) has to be the last of its zone.
    PutLE(ibag, 0, 2), PutLE(ibag, 0, 2), PutLE(ibag, 2, 2), PutLE(ibag, 0, 2);
    PutLE(igen, 54, 2), PutLE(igen, 1, 2), PutLE(igen, 53, 2), PutLE(igen, 0, 2);  // looped, sample 0
    PutLE(igen, 0, 2), PutLE(igen, 0, 2);
    shdr = Name20("Square");
    // Start, end, loop start, loop end and rate. The loop from 100 to 900 spans eight whole
    // periods of 100 points, so the wave joins without a jump however long the note is held.
    PutLE(shdr, 0, 4), PutLE(shdr, kPoints, 4), PutLE(shdr, 100, 4), PutLE(shdr, 900, 4),
        PutLE(shdr, 44100, 4);
    PutLE(shdr, 60, 1), PutLE(shdr, 0, 1), PutLE(shdr, 0, 2), PutLE(shdr, 1, 2);
    shdr += Name20("EOS") + std::string(26, '\0');
    // The order of these nine chunks is fixed by the format. pmod and imod must be present even
    // without modulators, so each holds just its 10-byte terminal record.
    const std::string pdta = Chunk("phdr", phdr) + Chunk("pbag", pbag) +
                             Chunk("pmod", std::string(10, '\0')) + Chunk("pgen", pgen) +
                             Chunk("inst", inst) + Chunk("ibag", ibag) +
                             Chunk("imod", std::string(10, '\0')) + Chunk("igen", igen) + Chunk("shdr", shdr);
    const std::string body =
        "sfbk" + List("INFO", info) + List("sdta", Chunk("smpl", samples)) + List("pdta", pdta);
    return Chunk("RIFF", body);
}

// sox prints its statistics on stderr, hence the redirection. A result of -1 means the line was
// not found, which keeps a failed measurement apart from real silence, 0.
double MaxAmplitude(const HostSandbox& box, const std::string& file)
{
    const RunResult stat = box.RunScript("sox " + file + " -n stat 2>&1");
    const auto at = stat.out.find("Maximum amplitude:");
    if (at == std::string::npos) return -1;
    double value = -1;
    // 18 is the length of "Maximum amplitude:", and the extraction skips the spaces before the
    // number.
    std::istringstream(stat.out.substr(at + 18)) >> value;
    return value;
}

TEST(HostSoundFonts, LaterSoundFontsAreStackedOnTop)
{
    if (!CanPlayFluidSynth()) GTEST_SKIP() << "no FluidSynth or no sox";
    struct Case {
        const char* name;
        const char* fonts;
        bool sounds;  // the top font's preset is the square, not the silent one
    };
    // Both fonts define the same preset, so only the one on top is heard. Trying both orders rules
    // out a fixed winner, and the square alone shows that the built font does sound.
    const Case cases[] = {
        {"silence on top", "--soundfont square.sf2 --soundfont silent.sf2", false},
        {"the square on top", "--soundfont silent.sf2 --soundfont square.sf2", true},
        {"the square alone", "--soundfont square.sf2", true},
    };
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    box.WriteText(box.Path("square.sf2"), OnePresetSoundFont(16000));
    box.WriteText(box.Path("silent.sf2"), OnePresetSoundFont(0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = box.Run(std::string("render song.mid -o out.wav ") + c.fonts);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // No --engine is given: naming a SoundFont is enough to choose FluidSynth.
        EXPECT_NE(run.out.find("FluidSynth with"), std::string::npos) << run.out;
        const double peak = MaxAmplitude(box, "out.wav");
        ASSERT_GE(peak, 0);
        // The threshold only has to separate silence from a wave stored at 16000 of 32768, about
        // half of full scale.
        EXPECT_EQ(peak > 0.01, c.sounds) << peak;
    }
    const RunResult both =
        box.Run("render song.mid -o out.wav --soundfont square.sf2 --soundfont silent.sf2");
    EXPECT_NE(both.out.find("square.sf2, then " + box.Path("silent.sf2").string()), std::string::npos)
        << both.out;
}

TEST(HostSoundFonts, ASoundFontThatDoesNotLoadIsNamedAsGivenAndRefused)
{
    if (!VELMIDI_HAVE_FLUIDSYNTH) GTEST_SKIP() << "no FluidSynth";
    struct Case {
        const char* name;
        const char* args;
        const char* said;
    };
    // The message must repeat the path exactly as typed, relative, with the option that gave it.
    // In the second case the good font comes first, so blaming the first of the list would be
    // caught.
    const Case cases[] = {
        {"not a SoundFont", "--soundfont fonts/bad.sf2",
         "the SoundFont fonts/bad.sf2 (--soundfont fonts/bad.sf2) did not load"},
        {"the second of two", "--soundfont fonts/good.sf2 --soundfont fonts/bad.sf2",
         "the SoundFont fonts/bad.sf2 (--soundfont fonts/bad.sf2) did not load"},
        {"missing", "--soundfont fonts/none.sf2",
         "the SoundFont fonts/none.sf2 (--soundfont fonts/none.sf2) does not exist"},
    };
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    std::filesystem::create_directories(box.Path("fonts"));
    box.WriteText(box.Path("fonts/bad.sf2"), "this is no SoundFont\n");
    box.WriteText(box.Path("fonts/good.sf2"), OnePresetSoundFont(16000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = box.Run(std::string("render song.mid -o out.wav ") + c.args);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        // The SoundFont came from the option, so the message must not point the user to the
        // environment variable.
        EXPECT_EQ(run.err.find("VELMIDI_SOUNDFONT"), std::string::npos) << run.err;
        // This marks the libraries' raw lines, which must stay hidden because -v is not given.
        EXPECT_EQ(run.err.find("CRITICAL"), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(box.Path("out.wav")));
        EXPECT_TRUE(box.Leftovers(box.Dir()).empty());
    }
}

}  // namespace
}  // namespace velmidi::testing
