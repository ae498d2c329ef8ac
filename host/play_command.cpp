// velmidi play: each song of the list through its own pipeline, the keys
// read between looks at the bus, the status line redrawn as it goes.
#include "host/play_command.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <thread>

#include "host/play_status.h"
#include "host/playlist.h"
#include "host/session.h"
#include "host/song_pipeline.h"
#include "host/sound_option_flags.h"
#include "host/terminal_keys.h"
#include "hosting/exit_codes.h"
#include "hosting/interrupt.h"
#include "hosting/song_facts.h"
#include "hosting/song_read.h"
#include "hosting/song_time.h"
#include "platform/platform.h"

namespace velmidi::host {
namespace {

// Plays a list of songs one after another and turns the outcome into an exit status. DefinePlay
// only registers the options and stores RunPlay to be run later; RunPlay sets up what the songs
// share and calls PlaySong once for each turn. PlaySong polls its pipeline, redraws the status
// line and lets ApplyKeys wait for keys, until the song ends, fails or a key ends the turn. The
// Turn it returns decides how RunPlay moves through the list, while the reason for a failure
// travels in Player.
constexpr int kTurnMs = 40;          // between looks at the keys and the bus: keys act well within 0.1 s
constexpr double kShortSeek = 10.0;  // seconds, left and right
constexpr double kLongSeek = 60.0;   // seconds, up and down
constexpr int kVolumeStep = 10;      // percent
constexpr int kMaxVolume = 200;      // percent: louder clips

// How one song's turn ended.
enum class Turn : std::uint8_t { Played, Failed, AudioFailed, Next, Previous, Quit, Stopped };

// What outlives a single song. The references point at RunPlay's arguments and locals, which must
// stay alive as long as this does. The volume and the engine's name carry over from one song to
// the next.
struct Player {
    const PlayArgs& args;
    mox::IVelmidiModule* module;               // the plug-in's description of songs, or null
    const std::vector<std::string>& settings;  // the checked --set, for the element
    const RendererReport& report;
    KeyModeScope& keys;
    StatusLine& line;
    KeyDecoder decoder;
    int volumePercent = 100;
    std::string engine;   // what the renderers said they play with, once they have
    std::string failure;  // why the last song failed
    ExitCode failureCode = ExitCode::Ok;
};

bool Quiet(const Player& player)
{
    return player.args.sound.verbosity == Verbosity::Quiet;
}

// A song that cannot be read is refused before a pipeline is made, with a plainer word than filesrc's.
bool Readable(const std::filesystem::path& song, std::string* why)
{
    std::error_code error;
    // Folders are tested first, because on some systems opening one for reading succeeds and it
    // would pass the test below.
    if (std::filesystem::is_directory(song, error)) {
        *why = song.string() + " is a folder, not a song.";
        return false;
    }
    if (!std::ifstream(song, std::ios::binary)) {
        *why = "cannot read " + song.string() +
               (std::filesystem::exists(song, error) ? " (permission denied)." : " (no such file).");
        return false;
    }
    return true;
}

// The keys typed since the last turn, applied; the turn's end when one ends it.
std::optional<Turn> ApplyKeys(Player& player, SongPipeline& song)
{
    if (!player.keys.Active()) {
        // With no keys to wait for, this sleep is what keeps PlaySong's loop from spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(kTurnMs));
        return std::nullopt;
    }
    char bytes[64];
    const int got = platform::ReadKeys(bytes, sizeof bytes, kTurnMs);
    if (got <= 0) return std::nullopt;
    // Keys act in the order typed, and one that ends the turn drops those decoded after it: space,
    // n, + in one read pauses, then moves on, and the volume stays as it was.
    for (const PlayerKey key : player.decoder.Feed(bytes, got)) {
        switch (key) {
            case PlayerKey::PauseResume:
                song.TogglePause();
                break;
            case PlayerKey::Back10:
                song.SeekBy(-kShortSeek);
                break;
            case PlayerKey::Forward10:
                song.SeekBy(kShortSeek);
                break;
            case PlayerKey::Back60:
                song.SeekBy(-kLongSeek);
                break;
            case PlayerKey::Forward60:
                song.SeekBy(kLongSeek);
                break;
            case PlayerKey::VolumeUp:
            case PlayerKey::VolumeDown:
                // Kept in whole percent, so repeated steps add up exactly; from 195 a step up
                // would stop at 200, and from 0 a step down stays at 0.
                player.volumePercent = std::clamp(
                    player.volumePercent + (key == PlayerKey::VolumeUp ? kVolumeStep : -kVolumeStep), 0,
                    kMaxVolume);
                // The pipeline takes a factor: 150 percent becomes 1.5. Dividing by 100.0 keeps
                // the fraction that whole-number division would lose.
                song.SetVolume(player.volumePercent / 100.0);
                break;
            case PlayerKey::Next:
                return Turn::Next;
            case PlayerKey::Previous:
                return Turn::Previous;
            case PlayerKey::Quit:
                return Turn::Quit;
        }
    }
    return std::nullopt;
}

void Warn(Player& player, const std::string& text)
{
    // Ends the status line first, so the warning does not run on from it; the next Draw starts
    // afresh below.
    player.line.End();
    std::fprintf(stderr, "velmidi: warning: %s\n", text.c_str());
}

// The element refuses a song that holds nothing to play as it refuses one
// that is no MIDI file; the plug-in's description tells the two apart, so
// that play's status is render's.
void TellNothingToPlay(Player& player, const std::filesystem::path& song)
{
    try {
        // Reads the song a second time, which happens only after the pipeline has failed with
        // NotMidi. Message and code are replaced together, so that what is printed and the exit
        // status agree.
        const std::optional<SongFacts> facts = DescribeSong(player.module, ReadSongFile(song), song.string());
        if (facts && HasNothingToPlay(*facts)) {
            player.failure = NothingToPlayMessage(song);
            player.failureCode = ExitCode::NothingToPlay;
        }
    } catch (const HostError&) {
        // No MIDI file, or unreadable: the element's word stands.
    }
}

// Plays the list's current song until its turn ends. On Failed and AudioFailed the reason is left
// in player.failure and player.failureCode; the list itself is moved by RunPlay alone.
Turn PlaySong(Player& player, const Playlist& list)
{
    const std::filesystem::path& name = list.Current();
    std::string why;
    if (!Readable(name, &why)) {
        player.failure = why;
        player.failureCode = ExitCode::SongUnreadable;
        return Turn::Failed;
    }
    // A local, so each way out of this function destroys the pipeline before the next song's is
    // made. It starts at the volume the user last chose.
    SongPipeline song(name, player.args.audioSink, player.settings, player.volumePercent / 100.0);
    song.Start();
    PlayStatus status;
    status.song = name.string();
    status.position = list.Position() + 1;
    status.count = list.Size();
    double played = 0;  // the furthest position seen: the stream runs past the song's end by its release
    for (;;) {
        if (InterruptRequested()) return Turn::Stopped;
        const SongState state = song.Poll();
        // Taken before the state is judged, so warnings that come with the song's last poll are
        // still printed.
        for (const std::string& warning : song.TakeWarnings()) Warn(player, warning);
        if (state != SongState::Playing) {
            // Filled in for a song that ended well too; RunPlay looks at them only after a failed
            // turn.
            player.failure = song.Error();
            player.failureCode = song.ErrorCode();
            if (player.failureCode == ExitCode::NotMidi) TellNothingToPlay(player, name);
            if (state == SongState::Ended) {
                // The last poll may fall short of the end: 187.1 seen of a length of 187.4 shows
                // 187.4. An unknown length of -1 loses to played, which starts at 0.
                status.seconds = std::max(played, status.length);
                if (!Quiet(player)) player.line.Draw(StatusText(status));
                player.line.End();
                // Without keys no line was redrawn during the song, so one plain line per song
                // tells what was played.
                if (!Quiet(player) && !player.keys.Active())
                    std::printf("%s: %s, %s%s\n", name.c_str(), status.pathTaken.c_str(),
                                FormatSongTime(std::max({0.0, played, status.length})).c_str(),
                                player.engine.empty() ? "" : (", " + player.engine).c_str());
                return Turn::Played;
            }
            return state == SongState::AudioFailed ? Turn::AudioFailed : Turn::Failed;
        }
        // Asked again at each turn until the report has something to say, then kept for the songs
        // that follow.
        if (player.engine.empty()) {
            const std::string text = PlayedText(player.report.Read());
            if (!text.empty()) player.engine = text.substr(2);  // without its leading ", "
        }
        status.seconds = song.PositionSeconds();
        // A seek back does not lower it: after 60 s and a jump to 50 s it remains 60.
        played = std::max(played, status.seconds);
        status.length = song.DurationSeconds();
        status.paused = song.Paused();
        status.pathTaken = song.PathTaken();
        status.engine = player.engine;
        status.volumePercent = player.volumePercent;
        if (!Quiet(player) && player.keys.Active()) player.line.Draw(StatusText(status));
        // Comes last because it also paces the loop: the line is drawn before up to kTurnMs goes
        // by waiting for keys.
        if (const auto turn = ApplyKeys(player, song)) return *turn;
    }
}

int NoAudioOutput(const std::string& why, const std::string& sink)
{
    std::fprintf(stderr,
                 "velmidi: no audio output could be opened through %s (%s); name another with --audio-sink "
                 "PIPELINE, or write a file with 'velmidi render'.\n",
                 sink.c_str(), why.c_str());
    return ToInt(ExitCode::NoAudioOutput);
}

int RunPlay(const PlayArgs& args)
{
    // Refused before anything is set up, even when "-" is only one of several songs.
    for (const auto& song : args.songs)
        if (song == "-")
            throw HostError(ExitCode::Usage,
                            "play reads songs from files; for a song on stdin, use "
                            "'velmidi render - -o - | ...'.");
    CheckSoundOptions(args.sound);
    RendererReport report;
    PassToRenderer(args.sound, report.Path());
    // A copy, since args is const. The loop options are added to it as further settings and so
    // reach the session the same way as --set.
    std::vector<std::string> overrides = args.overrides;
    AddLoopOverrides(args.loops, overrides);
    Session session({{}, overrides});  // checks --set against the plug-in's own table
    const ElementScope element;
    // A new seed for each run, so --shuffle gives different orders from run to run.
    Playlist list(args.songs, args.loop, args.shuffle, std::random_device{}());
    KeyModeScope keys;
    // Descriptor 1 is stdout: redirected to a file, the line is never drawn, whatever the keys do.
    StatusLine line(platform::IsTerminal(1));
    // Filled by position, in the order of Player's fields; a field added in the middle there needs
    // its value at the same place here.
    Player player{
        args,        session.Plugin().Extension(), session.Overrides(), report, keys, line, {}, 100, {}, {},
        ExitCode::Ok};
    std::size_t failed = 0, failedInARow = 0;
    ExitCode lastFailure = ExitCode::Ok;
    for (;;) {
        const Turn turn = PlaySong(player, list);
        if (turn == Turn::Stopped) return ToInt(InterruptCode());
        if (turn == Turn::Quit) break;
        // Every song plays into the same sink, so this ends the run instead of trying the next
        // one.
        if (turn == Turn::AudioFailed) {
            line.End();
            return NoAudioOutput(player.failure, args.audioSink);
        }
        // A failed song is reported and the list goes on. failed counts for the exit status,
        // failedInARow for giving up: with three songs, the third failure in a row ends the run
        // even under --loop.
        if (turn == Turn::Failed) {
            line.End();
            std::fprintf(stderr, "velmidi: %s\n", player.failure.c_str());
            ++failed;
            lastFailure = player.failureCode;
            // A list of songs that all fail would loop for ever.
            if (++failedInARow == list.Size()) break;
        } else if (turn == Turn::Played) {
            failedInARow = 0;
        }
        // On the first song of a list that does not loop, Previous stays put, so that song starts
        // again.
        if (turn == Turn::Previous) {
            list.Previous();
        } else if (!list.Next()) {
            break;
        }
    }
    line.End();
    // Quitting with q comes here too, so earlier failures still count. A single song gives its own
    // failure's code; of several, one failure is enough for SomeSongsFailed.
    if (failed == 0) return 0;
    return ToInt(args.songs.size() == 1 ? lastFailure : ExitCode::SomeSongsFailed);
}

}  // namespace

void DefinePlay(CLI::App& app, PlayArgs& args, std::function<int()>& run)
{
    CLI::App* play = app.add_subcommand("play", "Play MIDI files to the speakers through the plug-in");
    play->footer(
        "Keys on a terminal: space pauses and resumes, left and right seek 10 s, up and down\n"
        "60 s, + and - change the volume, n and p go to the next and previous song, q quits.\n"
        "Without a terminal it simply plays.\n\n"
        "Examples:\n"
        "  velmidi play song.mid\n"
        "  velmidi play *.mid --shuffle --loop\n"
        "  velmidi play song.mid --audio-sink \"pulsesink device=NAME\"\n"
        "  velmidi play song.mid --audio-sink \"wavenc ! filesink location=take.wav\"\n\n"
        "Exit status: 0 when every song played, 13 when no audio output could be opened;\n"
        "see 'velmidi --help' for the others.");
    play->add_option("songs", args.songs, "MIDI files (.mid) to play, in this order")
        ->required()
        ->type_name("SONG.mid");
    play->add_option("--audio-sink", args.audioSink,
                     "GStreamer sink to play into (default autoaudiosink: PipeWire, PulseAudio or ALSA)")
        ->type_name("PIPELINE");
    play->add_flag("--loop", args.loop, "play the list again and again");
    play->add_flag("--shuffle", args.shuffle, "play the list in a mixed order");
    AddLoopOptions(play, args.loops);
    // Without allow_extra_args(false) a vector option takes every value that follows, and "--set
    // A=1 song.mid" would swallow the song.
    play->add_option("--set", args.overrides, "a setting for this run only, not saved (repeat for more)")
        ->type_name("KEY=VALUE")
        ->allow_extra_args(false);
    AddSoundOptions(play, args.sound);
    // Parsing only stores the command; the caller runs it afterwards. args and run are held by
    // reference, so both must outlive the parse, and args the run as well.
    play->callback([&args, &run] { run = [&args] { return RunPlay(args); }; });
}

}  // namespace velmidi::host
