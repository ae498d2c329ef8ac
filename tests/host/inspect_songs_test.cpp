// velmidi inspect of several songs, and what each song holds (its words,
// tempo map, time signatures, names and programs), in text and in the JSON
// a script reads back with python3's own parser.
#include <gtest/gtest.h>

#include "host_runner.h"

namespace velmidi::testing {
namespace {

// Reads inspect's objects, one a line, from out.jsonl and prints one word per song:
// the program given as the script's second argument picks it.
constexpr const char* kReadBack =
    "import json, sys\n"
    "songs = [json.loads(line) for line in open('out.jsonl')]\n"
    "pick = eval('lambda s: ' + sys.argv[1])\n"
    "print(' '.join(str(pick(s)) for s in songs))\n";

// Runs inspect with --json and applies pick, a Python expression over one song's object s, to each
// line of its output. The result's out is what Python printed, one value per song with spaces
// between, while exitCode is still inspect's own. If Python fails, on broken JSON or a missing
// key, the status is 99 instead. The status of inspect is saved at once, because the next command
// replaces $?.
RunResult ReadJson(const HostSandbox& box, const std::string& inspect, const std::string& pick)
{
    box.WriteText(box.Path("read_back.py"), kReadBack);
    return box.RunScript("$V " + inspect + " --json > out.jsonl; status=$?; python3 read_back.py " +
                         Quote(pick) + " || exit 99; exit $status");
}

// A song with a program change and nothing that sounds: no events are left to play.
Bytes QuietSong()
{
    return SmfBuilder(0, 96).Track({Delta(0), Program(0, 5), Delta(0), EndOfTrack()}).Build();
}

// Runs each list of songs twice, as text and as JSON, and expects the same exit status from both.
// A song that cannot be read is missing from the text on stdout and named on stderr; in the JSON
// of several songs it keeps its place as an object with an error.
TEST(HostInspectSongs, EachSongInTurnAndTheOneThatFailsNamed)
{
    struct Case {
        const char* name;
        std::vector<const char*> songs;
        // With several songs, one failure makes the status 10 whatever its cause; a song given
        // alone keeps its own code, such as 4.
        int exitCode;
        const char* json;  // per song: its file and ports, its error's code, or silent for nothing to play
    };
    // The last row expects no JSON object at all, so Python joins an empty list and prints just a
    // newline.
    const Case cases[] = {
        {"every song read", {"a.mid", "b.mid"}, 0, "a.mid:1 b.mid:2"},
        {"one not MIDI among them", {"a.mid", "bad.mid", "b.mid"}, 10, "a.mid:1 bad.mid:error4 b.mid:2"},
        {"a missing one at the end", {"a.mid", "missing.mid"}, 10, "a.mid:1 missing.mid:error3"},
        {"one with nothing to play is shown, and fails",
         {"quiet.mid", "a.mid"},
         10,
         "quiet.mid:silent a.mid:1"},
        {"one song alone keeps its own status", {"bad.mid"}, 4, ""},
    };
    HostSandbox box;
    box.WriteSong("a.mid", OneNoteSong());
    box.WriteSong("b.mid", TwoPortSong());
    box.WriteSong("quiet.mid", QuietSong());
    box.WriteText(box.Path("bad.mid"), "RIFF but not really");
    // The error key is tested first, so the keys of a readable song are not looked up on a failed
    // one. An object for bad.mid with exitCode 4 becomes "bad.mid:error4", and b.mid with two used
    // ports becomes "b.mid:2".
    const std::string pick =
        "s['file'] + ':' + ('error' + str(s['exitCode']) if 'error' in s else 'silent' if s['nothingToPlay'] "
        "else str(s['usedPorts']))";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string args = "inspect";
        for (const char* song : c.songs) args += std::string(" ") + song;
        const RunResult text = box.Run(args);
        EXPECT_EQ(text.exitCode, c.exitCode) << text.err;
        std::size_t last = 0;
        for (const char* song : c.songs) {
            const std::string name = song;
            // quiet.mid counts as readable: its block must be shown although it makes the whole
            // run fail.
            const bool readable = name != "bad.mid" && name != "missing.mid";
            // The newline makes this match a name that ends its line, as a block's heading does,
            // and not a mention within a sentence.
            const std::size_t block = text.out.find(name + "\n");
            if (readable) {
                // In the order given, each after a blank line but the first.
                ASSERT_NE(block, std::string::npos) << text.out;
                EXPECT_GE(block, last) << text.out;
                // Two newlines before the name are the end of the previous block's last line and
                // the blank line. The test for 0 has to come first, since block - 2 would wrap
                // around and compare would throw.
                EXPECT_TRUE(block == 0 || text.out.compare(block - 2, 2, "\n\n") == 0) << text.out;
                last = block;
            } else {
                EXPECT_EQ(block, std::string::npos) << text.out;
                EXPECT_NE(text.err.find("velmidi: " + name), std::string::npos) << text.err;
            }
        }
        const RunResult json = ReadJson(box, args, pick);
        // No row expects 99, so this also shows that Python could parse the output.
        EXPECT_EQ(json.exitCode, c.exitCode) << json.err;
        EXPECT_EQ(json.out, std::string(c.json) + "\n") << json.err;
    }
}

// Checks how syllables are joined into lines, and that a line takes the time of its first
// syllable. Each row is a whole song with the text block and the JSON digest expected for it.
TEST(HostInspectSongs, TheWordsLineByLineWithTheirTimes)
{
    struct Case {
        const char* name;
        const char* file;
        Bytes song;
        const char* text;  // the lyrics lines of the text block
        const char* json;  // source | lines | headers
    };
    // 96 ticks a quarter note at 120 bpm: 48 ticks are 0.25 s.
    const Bytes note = Concat({Delta(0), NoteOn(0, 60, 100), Delta(384), NoteOff(0, 60)});
    const Bytes end = Concat({Delta(0), EndOfTrack()});
    // In the karaoke row a backslash starts a new paragraph, shown as a blank line, and a slash
    // starts a new line. "Twin" is at tick 96, or 0.5 s, "/lit" at 288, or 1.5 s, and "Up" at 480,
    // or 2.5 s. The count of 10 syllables includes the two @ texts of the Words track, but not the
    // @K text of the first track. In the .mid row the carriage return ends the line, so "world" at
    // tick 96 opens the next one.
    const Case cases[] = {
        {"a karaoke file's Words track", "song.kar",
         SmfBuilder(1, 96)
             .Track({Delta(0), Text(3, "Twinkle"), Delta(0), Text(1, "@KMIDI KARAOKE FILE"), end})
             .Track(
                 {Delta(0),  Text(3, "Words"),  Delta(0),  Text(1, "@LENGL"), Delta(0),  Text(1, "@TTwinkle"),
                  Delta(96), Text(1, "\\Twin"), Delta(48), Text(1, "kle "),   Delta(48), Text(1, "twin"),
                  Delta(48), Text(1, "kle"),    Delta(48), Text(1, "/lit"),   Delta(48), Text(1, "tle "),
                  Delta(48), Text(1, "star"),   Delta(96), Text(1, "\\Up"),   end})
             .Track({Delta(0), Text(3, "Melody"), note, end})
             .Build(),
         "  lyrics, from the karaoke Words track (10 syllables):\n"
         "    @LENGL\n"
         "    @TTwinkle\n"
         "    [0:00.5] Twinkle twinkle\n"
         "    [0:01.5] little star\n"
         "\n"
         "    [0:02.5] Up\n",
         "karaoke|500:Twinkle twinkle,1500:little star,2500:Up|@LENGL,@TTwinkle"},
        {"lyric events of a .mid, a line break ending a syllable", "song.mid",
         SmfBuilder(1, 96)
             .Track({Delta(0), Text(5, "Hel"), Delta(48), Text(5, "lo\r"), Delta(48), Text(5, "world"), end})
             .Track({note, end})
             .Build(),
         "  lyrics, from lyric events (3 syllables):\n"
         "    [0:00.0] Hello\n"
         "    [0:00.5] world\n",
         "lyricEvents|0:Hello,500:world|"},
        {"no words", "plain.mid", SmfBuilder(0, 96).Track({note, end}).Build(), "  lyrics: none\n", "None"},
    };
    HostSandbox box;
    // A song without words has null here, and the "and" then yields None without touching the
    // keys, which is the third row's expected output.
    const std::string pick =
        "s['lyrics'] and s['lyrics']['source'] + '|' + ','.join('%d:%s' % (l['timeMs'], l['text']) for l in "
        "s['lyrics']['lines']) + '|' + ','.join(s['lyrics']['headers'])";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box.WriteSong(c.file, c.song);
        const RunResult text = box.Run(std::string("inspect ") + c.file);
        ASSERT_EQ(text.exitCode, 0) << text.err;
        // The expected block is searched for as one piece, so its lines must follow each other
        // exactly, blank line included.
        EXPECT_NE(text.out.find(c.text), std::string::npos) << text.out;
        const RunResult json = ReadJson(box, std::string("inspect ") + c.file, pick);
        EXPECT_EQ(json.exitCode, 0) << json.err;
        EXPECT_EQ(json.out, std::string(c.json) + "\n") << json.err;
    }
}

// More syllables than the host first makes room for: it asks again for all.
TEST(HostInspectSongs, EveryWordOfALongSong)
{
    // The note starts before the first word and is released after the last, so the song is
    // sounding for as long as there are words.
    Bytes words = Concat({Delta(0), NoteOn(0, 60, 100)});
    for (int i = 0; i < 1000; ++i) words = Concat({words, Delta(1), Text(5, i % 10 == 0 ? "/la" : "la")});
    HostSandbox box;
    box.WriteSong("long.mid",
                  SmfBuilder(0, 96).Track({words, Delta(0), NoteOff(0, 60), Delta(0), EndOfTrack()}).Build());
    const RunResult json = ReadJson(
        box, "inspect long.mid",
        "(len(s['lyrics']['syllables']), len(s['lyrics']['lines']), s['lyrics']['syllables'][-1]['timeMs'])");
    EXPECT_EQ(json.exitCode, 0) << json.err;
    // The slash comes at i = 0, 10, up to 990, which makes 100 lines; the one on the first word
    // adds no empty line. The last word is at tick 1000, and 1000 / 96 quarters of 500 ms are
    // 5208.3 ms, given as 5208.
    EXPECT_EQ(json.out, "(1000, 100, 5208)\n") << json.err;
}

// Places events of one track by the tempo map of another. The first 192 ticks are two quarters of
// 500000 microseconds, so tick 192 is at 1.0 s; the next two take 400000 each, so tick 384 is at
// 1.8 s. The second byte of a time signature is a power of two, so {6, 3} reads as 6/8. Channels
// are shown counted from 1, so channel 2 of the song appears as 3, while ports and programs keep
// their numbers.
TEST(HostInspectSongs, TheSongsTempoSignaturesNamesAndPrograms)
{
    // Port 1's track changes its program twice, once under another bank.
    const Bytes song =
        SmfBuilder(1, 96)
            .Track({Delta(0), Text(3, "Tune"), Delta(0), Text(2, "(C) 2026 Us"), Delta(0),
                    Meta(0x58, {3, 2, 24, 8}), Delta(0), Tempo(500000), Delta(192), Tempo(400000), Delta(192),
                    Meta(0x58, {6, 3, 24, 8}), Delta(0), EndOfTrack()})
            .Track({Delta(0),           Text(3, "Lead"),  Delta(0),           Port(1),        Delta(0),
                    Program(2, 24),     Delta(0),         NoteOn(2, 60, 100), Delta(192),     NoteOff(2, 60),
                    Delta(0),           Control(2, 0, 8), Delta(0),           Program(2, 25), Delta(0),
                    NoteOn(2, 62, 100), Delta(192),       NoteOff(2, 62),     Delta(0),       EndOfTrack()})
            .Build();
    HostSandbox box;
    box.WriteSong("tune.mid", song);
    const RunResult text = box.Run("inspect tune.mid");
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // The text gives tempo in beats a minute, 60000000 / 400000 = 150, and the JSON below the
    // microseconds themselves. The bank "8:0" comes from controller 0 with value 8, sent just
    // before the second program change.
    for (const char* line :
         {"  title: Tune\n", "  copyright: (C) 2026 Us\n", "  track names: 0 \"Tune\", 1 \"Lead\"\n",
          "  tempo: 120 bpm at 0:00.0, 150 bpm at 0:01.0\n",
          "  time signature: 3/4 at 0:00.0, 6/8 at 0:01.8\n", "  notes: 2\n",
          "  programs:\n    port 1 channel 3: 24 at 0:00.0, 25 (bank 8:0) at 0:01.0\n"}) {
        EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
    }
    // The expression builds one list for the song, and Python prints it in its own notation, so
    // the expected string depends on the single quotes, the parentheses and the order of the
    // fields here.
    const std::string pick =
        "[s['title'], s['copyright'], [(t['track'], t['name']) for t in s['trackNames']], "
        "[(t['timeMs'], t['microsPerQuarter']) for t in s['tempoChanges']], "
        "[(t['timeMs'], t['numerator'], t['denominator']) for t in s['timeSignatures']], s['notes'], "
        "[(p['timeMs'], p['port'], p['channel'], p['program'], p['bankMsb']) for p in s['programs']]]";
    const RunResult json = ReadJson(box, "inspect tune.mid", pick);
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(json.out,
              "['Tune', '(C) 2026 Us', [(0, 'Tune'), (1, 'Lead')], [(0, 500000), (1000, 400000)], "
              "[(0, 3, 4), (1800, 6, 8)], 2, [(0, 1, 3, 24, 0), (1000, 1, 3, 25, 8)]]\n")
        << json.err;
}

}  // namespace
}  // namespace velmidi::testing
