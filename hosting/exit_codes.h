#pragma once
// The exit status of every velmidi command: one code per kind of failure, so
// scripts can tell a bad song from a missing renderer. Listed in --help.

#include <filesystem>
#include <stdexcept>
#include <string>

namespace velmidi::host {

enum class ExitCode : int {
    Ok = 0,
    Unexpected = 1,        // a failure velmidi did not foresee (please report it)
    Usage = 2,             // bad command line, unknown setting, refused value
    SongUnreadable = 3,    // missing or unreadable song file
    NotMidi = 4,           // the file is not a Standard MIDI File
    NoPlugin = 5,          // velmidi.mox cannot be found or loaded
    NoRenderer = 6,        // TimidiCPPath unset or not a program
    RendererFailed = 7,    // the plug-in could not open the song, or the renderer stopped early
    OutputFailed = 8,      // the WAV file cannot be written
    SettingsFailed = 9,    // the settings file is damaged or cannot be written
    SomeSongsFailed = 10,  // of several songs (a batch, play, inspect), not every one went through
    NothingToPlay = 11,    // the song holds no event that would sound
    OutputClosed = 12,     // the reader of the output stream (-o -, a FIFO) went away
    NoAudioOutput = 13,    // play: no audio output could be opened (no server, no device, a failing sink)
    Interrupted = 130,     // stopped by Ctrl-C (SIGINT); nothing was left behind
    Terminated = 143,      // stopped by SIGTERM; nothing was left behind
};

inline int ToInt(ExitCode code)
{
    return static_cast<int>(code);
}

// What a command throws to end with a message and a code; main prints it.
class HostError : public std::runtime_error {
public:
    HostError(ExitCode code, const std::string& message) : std::runtime_error(message), code_(code) {}
    ExitCode Code() const { return code_; }

private:
    ExitCode code_;
};

// "SONG holds no events to play: ..." for render and inspect alike.
std::string NothingToPlayMessage(const std::filesystem::path& song);

// The --help text that lists the codes above.
const char* ExitCodeHelp();

}  // namespace velmidi::host
