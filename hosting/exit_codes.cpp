// The exit-status table shown by --help.
#include "hosting/exit_codes.h"

namespace velmidi::host {

// Holds the user-facing wording around the exit codes: a message built from one song's path, and a
// fixed table giving each code its meaning. Neither function throws a HostError or picks a code
// itself; the caller pairs the text with an ExitCode.
std::string NothingToPlayMessage(const std::filesystem::path& song)
{
    return song.string() +
           " holds no events to play: after the merge nothing of it sounds (no notes, or only meta and "
           "system messages; see 'velmidi inspect').";
}

// The rows are written by hand and nothing ties them to the ExitCode enum, so a code added or
// renumbered there needs its row changed here too. The result is a string literal, which the
// caller must not free.
const char* ExitCodeHelp()
{
    return "Exit status:\n"
           "  0    success\n"
           "  1    an unexpected failure (please report it)\n"
           "  2    bad command line, unknown setting or refused value\n"
           "  3    the song file is missing or cannot be read\n"
           "  4    the file is not a Standard MIDI File\n"
           "  5    velmidi.mox cannot be found or loaded\n"
           "  6    no renderer: TimidiCPPath is unset or names no program\n"
           "  7    the renderer failed: it did not start or answer, or stopped early\n"
           "  8    the WAV file cannot be written (folder missing or read-only, disk full)\n"
           "  9    the settings file is damaged or cannot be written\n"
           "  10   of several songs (render -d, play, inspect), some failed; each is named on stderr\n"
           "  11   the song holds no events to play (render and inspect)\n"
           "  12   the reader of the output (-o -, a FIFO) went away; the render stopped, nothing is left\n"
           "  13   play: no audio output could be opened (no sound server or device; try --audio-sink)\n"
           "  130  interrupted (Ctrl-C, SIGINT); no half-written file or renderer is left\n"
           "  143  terminated (SIGTERM); no half-written file or renderer is left\n";
}

}  // namespace velmidi::host
