#pragma once
// The player's one status line, redrawn in place on a terminal.

#include <string>

namespace velmidi::host {

struct PlayStatus {
    std::string song;          // as named on the command line
    std::size_t position = 0;  // 1-based, in the play order
    std::size_t count = 0;     // songs in the list
    double seconds = -1;       // where it plays; -1 unknown
    double length = -1;        // the song's length; -1 unknown
    bool paused = false;
    std::string pathTaken;  // "direct", "split into 3 ports"; empty until the element tells
    std::string engine;     // "the tone engine", "FluidSynth with ..."; empty until the renderer tells
    int volumePercent = 100;
};

// "song.mid (1/3)  0:12.0 / 3:07.4  playing  direct, the tone engine  volume 100%"
std::string StatusText(const PlayStatus& status);

// Draws the line on stdout when it is a terminal, only when it changed.
class StatusLine {
public:
    explicit StatusLine(bool enabled) : enabled_(enabled) {}
    ~StatusLine() { End(); }
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;

    void Draw(const std::string& text);
    void End();  // leaves the line as it is and moves below it, so messages start on a line of their own

private:
    bool enabled_;
    bool drawn_ = false;
    std::string last_;
};

}  // namespace velmidi::host
