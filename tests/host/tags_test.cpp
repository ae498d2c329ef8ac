// The song's title, copyright notice and text in the tags of every format
// velmidi writes, velmidi named as the program that wrote them, read back
// by ffprobe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "host_runner.h"

namespace velmidi::testing {
namespace {

// "key=value" lines of every tag ffprobe finds, keys in lower case.
std::string TagsOf(const HostSandbox& box, const std::string& file)
{
    // Tags are asked for at both levels because some formats keep theirs on the stream, Ogg among
    // them. With nw=1 ffprobe prints no section wrappers, just lines such as "TAG:TITLE=x"; sed
    // drops the prefix and lowers what stands before the first equals sign, giving "title=x". The
    // value keeps its case, and the second line of a two-line value has no prefix, so it passes
    // unchanged.
    const RunResult probe =
        box.RunScript("ffprobe -v error -show_entries format_tags:stream_tags -of default=nw=1 " + file +
                      " | sed "
                      "'s/^TAG:\\([^=]*\\)=/\\L\\1=/'");
    return probe.out;
}

Bytes TaggedSong()
{
    // The title as a Latin-1 editor stores it: "Café".
    return SmfBuilder(0, 96)
        .Track({Delta(0), Text(3, "Caf\xE9 Tune"), Delta(0), Text(2, "(C) 2027 Someone"), Delta(0),
                Text(1, "For the test"), Delta(0), Text(1, "Second line"), Delta(0), NoteOn(0, 60, 100),
                Delta(96), NoteOff(0, 60), Delta(0), EndOfTrack()})
        .Build();
}

TEST(HostTags, TheSongsWordsGoIntoEveryFormatsTags)
{
    if (!HasProgram("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
    struct Case {
        const char* name;
        const char* args;
        const char* file;
        const char* encoderKey;  // where velmidi is named; null where the format names its coder alone
        bool copyrightInComment;
    };
    // The args end up in a shell script, so the streamed rows can redirect standard output to the
    // file that ffprobe then reads.
    const Case cases[] = {
        {"WAV", "-o out.wav", "out.wav", "encoder=velmidi", false},
        {"float WAV, velmidi's own header", "-o float.wav --format float", "float.wav", "encoder=velmidi",
         false},
        {"WAV streamed", "-o - > piped.wav", "piped.wav", "encoder=velmidi", false},
        {"FLAC", "-o out.flac", "out.flac", "software=velmidi", false},
        {"FLAC streamed", "--format flac -o - > piped.flac", "piped.flac", "software=velmidi", false},
        {"Ogg Vorbis", "-o out.ogg", "out.ogg", "software=velmidi", false},
        {"Opus", "-o out.opus", "out.opus", "encoder=velmidi", false},
        {"MP3", "-o out.mp3", "out.mp3", nullptr, true},
    };
    HostSandbox box;
    box.WriteSong("song.mid", TaggedSong());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = box.RunScript(std::string("$V render song.mid -q ") + c.args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string tags = TagsOf(box, c.file);
        // The single byte E9 must have become the UTF-8 pair C3 A9.
        EXPECT_NE(tags.find("title=Caf\xC3\xA9 Tune\n"), std::string::npos) << tags;
        EXPECT_NE(tags.find("comment=For the test\nSecond line"), std::string::npos) << tags;
        if (c.copyrightInComment) {
            EXPECT_NE(tags.find("Second line\n(C) 2027 Someone\n"), std::string::npos) << tags;
        } else {
            EXPECT_NE(tags.find("copyright=(C) 2027 Someone\n"), std::string::npos) << tags;
        }
        // Only the start of the value is matched, so more text may follow the name.
        if (c.encoderKey != nullptr) {
            EXPECT_NE(tags.find(c.encoderKey), std::string::npos) << tags;
        }
    }
}

TEST(HostTags, ASongWithoutWordsGetsNoEmptyTags)
{
    if (!HasProgram("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
    HostSandbox box;
    box.WriteSong("song.mid", OneNoteSong());
    for (const char* file : {"out.wav", "out.flac", "out.ogg"}) {
        SCOPED_TRACE(file);
        ASSERT_EQ(box.Run(std::string("render song.mid -q -o ") + file).exitCode, 0);
        const std::string tags = TagsOf(box, file);
        // Searching for the key with its equals sign catches a tag with an empty value as well as
        // a filled one.
        EXPECT_EQ(tags.find("title="), std::string::npos) << tags;
        EXPECT_EQ(tags.find("copyright="), std::string::npos) << tags;
        // This also proves that ffprobe printed something: on empty output the two checks above
        // would pass by themselves.
        EXPECT_NE(tags.find("velmidi"), std::string::npos) << tags;
    }
}

}  // namespace
}  // namespace velmidi::testing
