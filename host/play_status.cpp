// The player's status line.
#include "host/play_status.h"

#include <cstdio>

#include "hosting/song_time.h"

namespace velmidi::host {

// Composes the player's status text and keeps it on one terminal line. Negative times show as
// "-:--.-", and parts not yet known are left out. StatusLine remembers the last text, so polling
// many times a second writes only on a change.
std::string StatusText(const PlayStatus& status)
{
    std::string text = status.song;
    if (status.count > 1)
        text += " (" + std::to_string(status.position) + "/" + std::to_string(status.count) + ")";
    text += "  " + (status.seconds >= 0 ? FormatSongTime(status.seconds) : std::string("-:--.-")) + " / " +
            (status.length >= 0 ? FormatSongTime(status.length) : std::string("-:--.-"));
    text += status.paused ? "  paused" : "  playing";
    std::string how = status.pathTaken;
    if (!status.engine.empty()) how += (how.empty() ? "" : ", ") + status.engine;
    if (!how.empty()) text += "  " + how;
    text += "  volume " + std::to_string(status.volumePercent) + "%";
    return text;
}

void StatusLine::Draw(const std::string& text)
{
    if (!enabled_ || (drawn_ && text == last_)) return;
    // Back to the line's start, the text, then clear what a longer line left.
    std::printf("\r%s\x1b[K", text.c_str());
    // Without a newline, stdout would hold the text back in its buffer.
    std::fflush(stdout);
    last_ = text;
    drawn_ = true;
}

void StatusLine::End()
{
    // Makes a second End harmless, as when the destructor follows an explicit one.
    if (!drawn_) return;
    std::printf("\n");
    std::fflush(stdout);
    drawn_ = false;
    last_.clear();
}

}  // namespace velmidi::host
