// The batch's overall progress line.
#include "host/batch_progress.h"

#include <algorithm>
#include <cstdio>

#include "hosting/progress.h"
#include "platform/platform.h"

namespace velmidi::host {

BatchProgress::BatchProgress(std::size_t songs, unsigned jobs, bool show)
    : songs_(songs),
      jobs_(std::max(1u, jobs)),
      enabled_(show && platform::IsTerminal(2)),
      started_(std::chrono::steady_clock::now())
{
    Draw();
}

BatchProgress::~BatchProgress()
{
    Clear();
}

std::string SongCount(std::size_t songs)
{
    return std::to_string(songs) + (songs == 1 ? " song" : " songs");
}

std::string BatchProgress::Text(std::size_t done, std::size_t failed, std::size_t songs, double secondsLeft)
{
    std::string text = std::to_string(done) + " of " + SongCount(songs) + " done";
    if (failed != 0) text += ", " + std::to_string(failed) + " failed";
    if (done != 0 && done < songs) text += ", about " + FormatSongTime(secondsLeft) + " left";
    return text;
}

void BatchProgress::SongEnded(const std::string& line, bool ok)
{
    Clear();
    std::FILE* stream = ok ? stdout : stderr;
    std::fputs((line + "\n").c_str(), stream);
    std::fflush(stream);
    ++done_;
    if (!ok) ++failed_;
    Draw();
}

void BatchProgress::Clear()
{
    if (!drawn_) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
}

void BatchProgress::Draw()
{
    if (!enabled_ || done_ == songs_) return;
    // The songs still to come take, on average, what the finished ones took,
    // jobs at a time.
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    const double perSong = done_ != 0 ? wall * std::min<double>(jobs_, songs_) / done_ : 0;
    const double left = perSong * (songs_ - done_) / std::min<double>(jobs_, songs_);
    std::fprintf(stderr, "\r[%s]\x1b[K", Text(done_, failed_, songs_, left).c_str());
    std::fflush(stderr);
    drawn_ = true;
}

}  // namespace velmidi::host
