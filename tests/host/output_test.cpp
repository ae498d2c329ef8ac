// velmidi render -o: what the output path is decides how it is written. A
// file is replaced whole (keeping its mode), a symlink's target is, a FIFO or
// device gets the stream and stays what it is, "-" is stdout, a folder is
// refused; and the container follows --format and the extension.
#include <sndfile.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "host_runner.h"

namespace velmidi::testing {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test, so each has its own sandbox and its own
// reference, and no output carries over from one test to the next.
class HostOutput : public ::testing::Test {
protected:
    // The reference is an ordinary render to a new .wav file, against which the other ways of
    // writing are measured. A fatal failure here keeps the test body from running, so no test
    // compares with a reference that was not read.
    void SetUp() override
    {
        box.WriteSong("song.mid", OneNoteSong());
        const RunResult run = box.Run("render song.mid -o reference.wav");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        reference = ReadWav(box.Path("reference.wav"));
        ASSERT_TRUE(reference.ok);
    }

    // The sample format is left out of the comparison because float files pass through here too.
    // Samples are compared inside EXPECT_TRUE so that a mismatch does not print every sample. The
    // ASSERT leaves only this helper; the calling test goes on.
    void ExpectSameAudio(const Wav& wav) const
    {
        ASSERT_TRUE(wav.ok);
        EXPECT_EQ(wav.sampleRate, reference.sampleRate);
        EXPECT_EQ(wav.frames, reference.frames);
        EXPECT_TRUE(wav.samples == reference.samples);
    }

    HostSandbox box;
    Wav reference;
};

TEST_F(HostOutput, AFifoStaysAFifoAndReceivesTheStream)
{
    // Opening a FIFO for writing blocks until something reads it, so cat is started first, in the
    // background, and timeout ends it after 60 s if no stream comes. The script saves render's
    // status before wait, which lets cat finish got.wav, and then exits with that status rather
    // than cat's.
    const RunResult run = box.RunScript(
        "mkfifo fifo || exit 99; timeout 60 cat fifo > got.wav & $V render "
        "song.mid -o fifo; s=$?; wait; exit $s");
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    // symlink_status looks at the path itself without following a link, so a file or link put in
    // the FIFO's place would show.
    EXPECT_EQ(fs::symlink_status(box.Path("fifo")).type(), fs::file_type::fifo);
    ExpectSameAudio(ReadWav(box.Path("got.wav")));
    EXPECT_TRUE(box.Leftovers(box.Dir()).empty());
}

TEST_F(HostOutput, ACharacterDeviceStaysADevice)
{
    // A node of the test's own where it may make one (as root, who could
    // also replace /dev/null itself were the host to rename over it); else
    // /dev/null, which nobody else may replace.
    std::vector<fs::path> devices;
    // Character device 1, 3 is the null device on Linux. Without the right to create it mknod
    // fails, and the test falls back to the system's own.
    if (box.RunScript("mknod null-copy c 1 3").exitCode == 0)
        devices.push_back(box.Path("null-copy"));
    else
        devices.push_back("/dev/null");
    for (const auto& device : devices) {
        SCOPED_TRACE(device.string());
        const RunResult run = box.Run("render song.mid -o " + Quote(device));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // A null device discards what it gets, so there is no audio to read back; the node's type
        // and the line velmidi prints are what can be checked.
        EXPECT_EQ(fs::symlink_status(device).type(), fs::file_type::character);
        EXPECT_NE(run.out.find("-> " + device.string() + ": direct"), std::string::npos) << run.out;
    }
    EXPECT_TRUE(box.Leftovers(box.Dir()).empty());
}

TEST_F(HostOutput, ASymlinkUpdatesItsTargetAndStaysALink)
{
    fs::create_directories(box.Path("takes"));
    box.WriteText(box.Path("takes/real.wav"), "old");
    // The link's target is relative, so it resolves from the folder the link is in. Link and
    // target sit in different folders, so the new audio must land in takes, and both folders are
    // checked for stray files.
    fs::create_symlink("takes/real.wav", box.Path("link.wav"));
    const RunResult run = box.Run("render song.mid -o link.wav");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(box.Path("link.wav")));
    ExpectSameAudio(ReadWav(box.Path("takes/real.wav")));
    EXPECT_TRUE(box.Leftovers(box.Path("takes")).empty());
    EXPECT_TRUE(box.Leftovers(box.Dir()).empty());
}

TEST_F(HostOutput, AnExistingFileKeepsItsMode)
{
    box.WriteText(box.Path("private.wav"), "old");
    // Mode 0600 is narrower than new files usually get, so a replacement that did not take over
    // the old mode would show.
    fs::permissions(box.Path("private.wav"), fs::perms::owner_read | fs::perms::owner_write);
    const RunResult run = box.Run("render song.mid -o private.wav");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The mask keeps the nine read, write and execute bits and drops set-id and sticky bits from
    // the comparison.
    EXPECT_EQ(fs::status(box.Path("private.wav")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    ExpectSameAudio(ReadWav(box.Path("private.wav")));
}

TEST_F(HostOutput, AFolderIsRefused)
{
    fs::create_directories(box.Path("folder"));
    const RunResult run = box.Run("render song.mid -o folder");
    // A folder as output has a status of its own, apart from the 2 given for options that
    // contradict each other.
    EXPECT_EQ(run.exitCode, 8) << run.err;
    EXPECT_NE(run.err.find("folder is a folder"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_directory(box.Path("folder")));
}

TEST_F(HostOutput, DashStreamsTheSameFramesToStdoutAndTalksOnStderr)
{
    // A pipe cannot be rewound, unlike a file that stdout is redirected to, so the WAV must be
    // readable without going back to its header at the end.
    const RunResult run = box.RunScript("$V render song.mid -o - | cat > piped.wav");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // stdout carries the audio, so a report written there would end up inside piped.wav.
    EXPECT_NE(run.err.find("song.mid -> stdout: direct"), std::string::npos) << run.err;
    ExpectSameAudio(ReadWav(box.Path("piped.wav")));
    // Raw is the samples alone, as the WAV holds them.
    const RunResult raw = box.RunScript("$V render song.mid -o - --format raw | cat > piped.raw");
    ASSERT_EQ(raw.exitCode, 0) << raw.err;
    // A frame is two channels of 16-bit samples, 4 bytes, so one second at 44100 Hz is 176400
    // bytes. A header would make the file longer than that.
    EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(box.Path("piped.raw"))), reference.frames * 4);
}

TEST_F(HostOutput, DashRefusesToWriteAudioOntoATerminal)
{
    if (std::system("command -v script >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no 'script' to give a terminal";
    // The command is quoted twice: here for the program's path, and below as a whole, so that
    // script receives it as one argument and hands it to a shell of its own.
    const std::string host = Quote(VELMIDI_HOST_PROGRAM) + " render song.mid -o -";
    // script runs the command on a pseudo-terminal; -e passes on its exit status and /dev/null
    // takes the typescript. The terminal merges stdout and stderr, so the refusal is looked for in
    // run.out.
    const RunResult run = box.RunProgram("script", "-qec " + Quote(host) + " /dev/null");
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.out.find("stdout, which is a terminal"), std::string::npos) << run.out;
    // A WAV starts with the letters RIFF, so their absence shows that no header reached the
    // terminal before the refusal.
    EXPECT_EQ(run.out.find("RIFF"), std::string::npos);
}

TEST_F(HostOutput, SoxReadsTheStreamWithoutAWord)
{
    if (!HasProgram("sox")) GTEST_SKIP() << "sox is not installed";
    for (const char* format : {"wav", "float"}) {
        SCOPED_TRACE(format);
        // The 2> belongs to sox alone, so sox.err holds its words and not velmidi's. Reading from
        // a pipe, sox has no extension to go by and is told the type with -t wav.
        const RunResult run = box.RunScript(std::string("$V render song.mid -o - --format ") + format +
                                            " | sox -t wav - sox.wav 2>sox.err");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // sox can warn and still exit with 0, so the empty file is what shows it had nothing to
        // say about the header.
        EXPECT_EQ(ReadText(box.Path("sox.err")), "");
        ExpectSameAudio(ReadWav(box.Path("sox.wav")));
    }
}

TEST_F(HostOutput, AFloatWavPassesSoxWithoutAWarning)
{
    if (!HasProgram("sox")) GTEST_SKIP() << "sox is not installed";
    for (const char* format : {"float", "float64"}) {
        SCOPED_TRACE(format);
        const RunResult run = box.Run(std::string("render song.mid -o float.wav --format ") + format);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // With --i sox reads the header and prints what it describes without converting anything,
        // so a complaint here concerns the header.
        const RunResult info = box.RunProgram("sox", "--i float.wav");
        EXPECT_EQ(info.exitCode, 0);
        EXPECT_EQ(info.err, "");
        EXPECT_NE(info.out.find("Floating Point"), std::string::npos) << info.out;
        ExpectSameAudio(ReadWav(box.Path("float.wav")));
    }
}

TEST_F(HostOutput, TheContainerFollowsTheExtensionOrTheFormat)
{
    struct Case {
        const char* name;
        const char* args;
        const char* file;
        int majorFormat;
        int subFormat;  // 0: lossy, any
    };
    // The rows cover each way to settle the container: by extension, by --format when the name has
    // no extension, and by --format with no -o, where song.mid gives song.ogg. Without a width,
    // FLAC gets 16 bits.
    const Case cases[] = {
        {"flac by extension", "-o x.flac", "x.flac", SF_FORMAT_FLAC, SF_FORMAT_PCM_16},
        {"flac 24-bit", "-o y.flac --format pcm24", "y.flac", SF_FORMAT_FLAC, SF_FORMAT_PCM_24},
        {"ogg by format", "-o take --format ogg", "take", SF_FORMAT_OGG, SF_FORMAT_VORBIS},
        {"ogg by format, default name", "--format ogg", "song.ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS},
        {"wav 24-bit", "-o z.wav --format pcm24", "z.wav", SF_FORMAT_WAV, SF_FORMAT_PCM_24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = box.Run(std::string("render song.mid ") + c.args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Wav audio = ReadAudio(box.Path(c.file));
        ASSERT_TRUE(audio.ok);
        EXPECT_EQ(audio.majorFormat, c.majorFormat);
        EXPECT_EQ(audio.subFormat, c.subFormat);
        // Vorbis is lossy, so samples cannot be compared across the rows, but the length must
        // survive in each container.
        EXPECT_EQ(audio.frames, reference.frames);
    }
}

TEST_F(HostOutput, ContradictingFormatsAreRefusedBeforeRendering)
{
    struct Case {
        const char* name;
        const char* args;
        const char* says;
    };
    // Each row fails for a different reason, and the text must name that reason: name against
    // format, float in an integer-only codec, a width where none applies, and a value --format
    // does not know.
    const Case cases[] = {
        {"name and format", "-o x.wav --format flac", "is named as WAV"},
        {"float in flac", "-o x.flac --format float", "integer samples only"},
        {"width of a lossy format", "-o x.ogg --format pcm24", "no sample width"},
        {"an unknown format", "-o x.wav --format aiff", "--format takes one of"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = box.Run(std::string("render song.mid ") + c.args);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(box.Path("x.wav")));
    }
}

TEST_F(HostOutput, AnExtensionVelmidiCannotWriteIsRefusedBeforeAnythingStarts)
{
    // A renderer that notes its start: none may start for a refused name.
    box.WriteText(box.Path("noting/TimidiS4.exe"), "#!/bin/sh\ntouch \"$0.started\"\nexit 1\n");
    fs::permissions(box.Path("noting/TimidiS4.exe"), fs::perms::owner_all);
    // The setting puts the script in the renderer's place. Run, it would leave a file named after
    // its own path, noting/TimidiS4.exe.started.
    const std::string noting = " --set TimidiCPPath=" + box.Path("noting/TimidiS4.exe").string();
    // The upper-case row shows that case does not get an extension through, and that the message
    // repeats the name as typed.
    for (const char* name : {"x.m4a", "x.aiff", "X.AIFF"}) {
        SCOPED_TRACE(name);
        const RunResult run = box.Run(std::string("render song.mid -o ") + name + noting);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find(std::string(name) + ": velmidi writes no format with the extension"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find(".wav, .wave, .flac, .ogg, .oga, .opus, .mp3, .raw, .pcm"), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("--format"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(box.Path(name)));
        EXPECT_FALSE(fs::exists(box.Path("noting/TimidiS4.exe.started")));
        EXPECT_TRUE(box.Leftovers(box.Dir()).empty());
        // An empty temporary folder shows that the refusal comes before any working file is left
        // there.
        EXPECT_TRUE(fs::is_empty(box.Path("tmp")));
    }
    // Asked for by --format, any name is written.
    const RunResult asked = box.Run("render song.mid -o y.m4a --format wav");
    ASSERT_EQ(asked.exitCode, 0) << asked.err;
    ExpectSameAudio(ReadWav(box.Path("y.m4a")));
}

}  // namespace
}  // namespace velmidi::testing
