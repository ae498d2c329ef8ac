// velmidi inspect --json: one JSON object that a script can read back.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <variant>

#include "cut_songs.h"
#include "host_runner.h"
#include "loop_songs.h"

namespace velmidi::testing {
namespace {

// Just enough JSON for the inspect object: null, booleans, integers,
// strings without escapes beyond \" and \\, arrays and objects.
struct Json {
    // The accessors below and the tests pick alternatives by index: 2 is an integer, 3 a string, 4
    // an array, 5 an object. Reordering the list breaks them. A fresh Json holds null, the first
    // alternative.
    std::variant<std::nullptr_t, bool, long long, std::string, std::vector<Json>, std::map<std::string, Json>>
        v;
    // A missing key throws from at() and a value of another type from std::get, so a wrong shape
    // fails the test instead of reading as a default.
    const Json& operator[](const std::string& key) const { return std::get<5>(v).at(key); }
    const Json& operator[](std::size_t i) const { return std::get<4>(v).at(i); }
    long long Int() const { return std::get<2>(v); }
    const std::string& Str() const { return std::get<3>(v); }
};

// Recursive descent over one text: Value picks a reader by the first character, and Array and
// Object call Value again for what they hold. The readers move pos_ past what they took and do not
// go back after a mismatch, so a false has to be passed straight up.
class JsonReader {
public:
    explicit JsonReader(std::string text) : text_(std::move(text)) {}
    // Text left after the value is a failure too, so two objects in a row do not pass; the Skip
    // allows a final newline.
    bool Parse(Json& out) { return Value(out) && (Skip(), pos_ == text_.size()); }

private:
    void Skip()
    {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    }
    // Skips white space even when c is not there, but moves past c only on a match, so a caller
    // can test for one character and then another.
    bool Eat(char c) { return Skip(), pos_ < text_.size() && text_[pos_] == c ? (++pos_, true) : false; }
    bool Word(const std::string& word)
    {
        if (text_.compare(pos_, word.size(), word) != 0) return false;
        pos_ += word.size();
        return true;
    }
    bool String(std::string& out)
    {
        if (!Eat('"')) return false;
        for (; pos_ < text_.size() && text_[pos_] != '"'; ++pos_) {
            // An escape yields the character after the backslash unchanged: \" gives a quote, and
            // \n would give the letter n.
            if (text_[pos_] == '\\') ++pos_;
            out += text_[pos_];
        }
        // The loop also stops at the end of the text, where this fails: an unterminated string is
        // refused.
        return Eat('"');
    }
    bool Value(Json& out)
    {
        Skip();
        if (pos_ >= text_.size()) return false;
        const char c = text_[pos_];
        // The type is stored before the word is checked, so out counts only if the result is true.
        if (c == 'n') return out.v = nullptr, Word("null");
        if (c == 't') return out.v = true, Word("true");
        if (c == 'f') return out.v = false, Word("false");
        if (c == '"') return String(out.v.emplace<std::string>());
        if (c == '[') return Array(out.v.emplace<std::vector<Json>>());
        if (c == '{') return Object(out.v.emplace<std::map<std::string, Json>>());
        std::size_t used = 0;
        // std::stoll stops where the digits end and reports how many characters it used, 4 for a
        // 1500 before a comma. It throws where no number starts, and takes 1.5 as 1, leaving the
        // .5 unread.
        out.v = std::stoll(text_.substr(pos_), &used);
        pos_ += used;
        return used > 0;
    }
    bool Array(std::vector<Json>& items)
    {
        Eat('[');
        // The empty array is handled first because the loop below expects at least one value.
        if (Eat(']')) return true;
        do {
            if (!Value(items.emplace_back())) return false;
        } while (Eat(','));
        return Eat(']');
    }
    bool Object(std::map<std::string, Json>& members)
    {
        Eat('{');
        if (Eat('}')) return true;
        do {
            std::string key;
            // The order matters: the key must be read before members[key] makes its entry. A
            // repeated key overwrites the earlier value.
            if (!String(key) || !Eat(':') || !Value(members[key])) return false;
        } while (Eat(','));
        return Eat('}');
    }

    std::string text_;
    std::size_t pos_ = 0;
};

Json ParseOrFail(const std::string& text)
{
    Json json;
    // A fatal ASSERT cannot be used in a function that returns a value, so a bad text is reported
    // here and the caller gets whatever was read so far.
    EXPECT_TRUE(JsonReader(text).Parse(json)) << text;
    return json;
}

TEST(HostInspect, JsonGivesTheCensusAndThePathOpenTakes)
{
    HostSandbox box;
    box.WriteSong("two.mid", TwoPortSong());
    const RunResult run = box.Run("inspect two.mid --json");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Json json = ParseOrFail(run.out);
    EXPECT_EQ(json["file"].Str(), "two.mid");
    EXPECT_EQ(json["format"].Int(), 1);
    EXPECT_EQ(json["tracks"].Int(), 2);
    EXPECT_EQ(json["lengthMs"].Int(), 1500);
    EXPECT_EQ(json["firstNoteMs"].Int(), 0);
    EXPECT_EQ(json["firstNotePort"].Int(), 0);
    EXPECT_EQ(std::get<bool>(json["resetBeforeFirstNote"].v), false);
    EXPECT_EQ(json["sysExMaker"].Str(), "other");
    EXPECT_TRUE(std::holds_alternative<std::nullptr_t>(json["loopStartMs"].v));
    EXPECT_EQ(json["usedPorts"].Int(), 2);
    EXPECT_EQ(json["ports"][1]["port"].Int(), 1);
    EXPECT_EQ(json["ports"][1]["events"].Int(), 2);
    EXPECT_EQ(json["ports"][1]["firstNoteMs"].Int(), 500);
    // The renderer found beside the host is TimidiS4: one renderer for all ports.
    EXPECT_EQ(json["multiportSetting"].Int(), -1);
    // This test stores nothing with config set, which shows as the -1 above; the mode is the one
    // in effect.
    EXPECT_EQ(json["multiportMode"].Int(), 1);
    EXPECT_EQ(json["path"].Str(), "one temporary file holding all 2 ports");
}

TEST(HostInspect, PathFollowsTheSongAndTheSettings)
{
    struct Case {
        const char* name;
        bool onePort;
        const char* setting;  // stored MultiportMode, or null
        const char* path;
    };
    const Case cases[] = {
        {"reset and one port", true, nullptr, "direct"},
        {"two ports, split mode", false, "0", "split into 2 ports"},
        {"two ports, one renderer", false, "1", "one temporary file holding all 2 ports"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh sandbox for each case keeps a MultiportMode stored by one from deciding the path
        // of the next.
        HostSandbox box;
        box.WriteSong("song.mid", c.onePort ? OneNoteSong() : TwoPortSong());
        if (c.setting != nullptr) {
            ASSERT_EQ(box.Run(std::string("config set MultiportMode ") + c.setting).exitCode, 0);
        }
        const RunResult run = box.Run("inspect song.mid --json");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ParseOrFail(run.out)["path"].Str(), c.path);
        const RunResult text = box.Run("inspect song.mid");
        EXPECT_NE(text.out.find(std::string("path: ") + c.path), std::string::npos) << text.out;
    }
}

TEST(HostInspect, JsonListsEachCutAsTheTextTellsIt)
{
    struct Case {
        const char* name;
        Bytes song;
        const char* kind;
        long long track, fileOffset, byte, timeMs, notesLost, eventsLost, bytesUnread;  // -1: null
    };
    // The gap costs 1 note, counted as 2 events, and has no offending byte; the stray 0xF8, 248 in
    // the JSON, leaves 15 bytes unread, and its lost counts are null.
    const Case cases[] = {
        {"a 70 s gap", GapSong(), "silenceCut", 0, 34, -1, 70500, 1, 2, -1},
        {"a stray F8", StrayByteSong(), "damagedTrack", 0, 32, 0xF8, 500, -1, -1, 15},
    };
    const auto expectNumberOrNull = [](const Json& field, long long want) {
        if (want < 0)
            EXPECT_TRUE(std::holds_alternative<std::nullptr_t>(field.v));
        else
            EXPECT_EQ(field.Int(), want);
    };
    HostSandbox box;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box.WriteSong("cut.mid", c.song);
        const RunResult run = box.Run("inspect cut.mid --json");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Json json = ParseOrFail(run.out);
        ASSERT_EQ(std::get<4>(json["cuts"].v).size(), 1u) << run.out;
        const Json& cut = json["cuts"][0];
        EXPECT_EQ(cut["kind"].Str(), c.kind);
        EXPECT_EQ(cut["track"].Int(), c.track);
        EXPECT_EQ(cut["fileOffset"].Int(), c.fileOffset);
        expectNumberOrNull(cut["byte"], c.byte);
        EXPECT_EQ(cut["timeMs"].Int(), c.timeMs);
        expectNumberOrNull(cut["notesLost"], c.notesLost);
        expectNumberOrNull(cut["eventsLost"], c.eventsLost);
        expectNumberOrNull(cut["bytesUnread"], c.bytesUnread);
        // The text is compared with the description taken from the JSON, so the two must agree
        // word for word.
        const RunResult text = box.Run("inspect cut.mid");
        EXPECT_NE(text.out.find("  cut: " + cut["description"].Str() + "\n"), std::string::npos) << text.out;
    }
    box.WriteSong("whole.mid", OneNoteSong());
    const RunResult whole = box.Run("inspect whole.mid --json");
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    // A song without cuts gives an empty array, not null, on which std::get<4> would throw.
    EXPECT_TRUE(std::get<4>(ParseOrFail(whole.out)["cuts"].v).empty()) << whole.out;
}

// The loop a game song marks, under each way of marking it, with its times:
// the JSON object and the text line, whatever LoopCount says.
TEST(HostInspect, ShowsTheLoopItsMarkingAndItsTimes)
{
    struct Case {
        const char* name;
        LoopMarking marking;
        const char* mark;  // the JSON word; null: no loop
        long long endMs;
        const char* line;
    };
    // Times are in ms in the JSON but in minutes and seconds in the text: 4000 becomes 0:04.0. The
    // -1 of the last case is not read, since its loop is null.
    const Case cases[] = {
        {"markers", LoopMarking::Markers, "markers", 4000,
         "  loop: markers loopStart/loopEnd, 0:02.0 to 0:04.0\n"},
        {"CC110/CC111", LoopMarking::Cc110Cc111, "cc110cc111", 4000,
         "  loop: CC110/CC111, 0:02.0 to 0:04.0\n"},
        {"EMIDI", LoopMarking::Emidi, "emidi", 4000, "  loop: EMIDI CC116/CC117, 0:02.0 to 0:04.0\n"},
        {"CC111 alone", LoopMarking::Cc111, "cc111", 4000, "  loop: CC111, 0:02.0 to 0:04.0\n"},
        {"none", LoopMarking::None, nullptr, -1, "  loop: none\n"},
    };
    HostSandbox box;
    // The stored LoopCount stays in the shared sandbox for all cases of its round; the same loop
    // must be reported for 0 as for 3.
    for (const char* count : {"0", "3"}) {
        SCOPED_TRACE(std::string("LoopCount ") + count);
        ASSERT_EQ(box.Run(std::string("config set LoopCount ") + count).exitCode, 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            box.WriteSong("game.mid", LoopedGameSong(c.marking));
            const RunResult run = box.Run("inspect game.mid --json");
            ASSERT_EQ(run.exitCode, 0) << run.err;
            const Json json = ParseOrFail(run.out);
            // Looking up mark in a null loop would throw, so the fields are read only where a loop
            // is expected.
            if (c.mark == nullptr) {
                EXPECT_TRUE(std::holds_alternative<std::nullptr_t>(json["loop"].v)) << run.out;
            } else {
                EXPECT_EQ(json["loop"]["mark"].Str(), c.mark);
                EXPECT_EQ(json["loop"]["startMs"].Int(), 2000);
                EXPECT_EQ(json["loop"]["endMs"].Int(), c.endMs);
            }
            const RunResult text = box.Run("inspect game.mid");
            ASSERT_EQ(text.exitCode, 0) << text.err;
            EXPECT_NE(text.out.find(c.line), std::string::npos) << text.out;
        }
    }
}

TEST(HostInspect, NotAMidiFileIsRefused)
{
    HostSandbox box;
    box.WriteText(box.Path("x.mid"), "RIFF but not really");
    const RunResult run = box.Run("inspect x.mid --json");
    EXPECT_EQ(run.exitCode, 4);
    // Standard output stays empty on a refusal, so a script gets no partial object to parse.
    EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace velmidi::testing
