// The progress line on a terminal's stderr.
#include "hosting/progress.h"

#include <cmath>
#include <cstdio>

#include "hosting/song_time.h"
#include "platform/platform.h"

namespace velmidi::host {

// Draws and erases one terminal line holding title, bar, time and speed. The constructor settles
// once whether stderr is a terminal and backdates the last draw by a second, so the first Update
// passes the 100 ms throttle. Update sets drawn_ and Clear resets it, so clearing, also from the
// destructor, writes nothing unless a line is showing.
ProgressLine::ProgressLine(std::string title, double lengthSeconds)
    : title_(std::move(title)),
      lengthSeconds_(lengthSeconds),
      enabled_(platform::IsTerminal(2)),
      started_(std::chrono::steady_clock::now()),
      lastDraw_(started_ - std::chrono::seconds(1))
{
}

ProgressLine::~ProgressLine()
{
    Clear();
}

void ProgressLine::Update(double positionSeconds, double renderedSeconds)
{
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    constexpr int kBarWidth = 28;
    const double fraction = lengthSeconds_ > 0 ? std::fmin(positionSeconds / lengthSeconds_, 1.0) : 0.0;
    // Rounds down: 45 s of 60 gives 0.75 * 28 = 21 '#' and 7 '.'. The cap at 1.0 above keeps the
    // count of dots from going negative when the position passes the length.
    const int filled = static_cast<int>(fraction * kBarWidth);
    std::string bar(filled, '#');
    bar.append(kBarWidth - filled, '.');
    const double wall = std::chrono::duration<double>(now - started_).count();
    const double speed = wall > 0 ? renderedSeconds / wall : 0;
    const std::string length = lengthSeconds_ > 0 ? " / " + FormatSongTime(lengthSeconds_) : "";
    // \r and erase-to-end keep the line in place however its width changes.
    std::fprintf(stderr, "\r%s [%s] %s%s  %.1fx\x1b[K", title_.c_str(), bar.c_str(),
                 FormatSongTime(positionSeconds).c_str(), length.c_str(), speed);
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressLine::Clear()
{
    if (!drawn_) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace velmidi::host
