// The batch's overall progress line.
#include "host/batch_progress.h"

#include <algorithm>
#include <cstdio>

#include "hosting/song_time.h"
#include "platform/platform.h"

namespace velmidi::host {

namespace {

// Keeps one status line at the bottom of stderr while a batch prints its song lines. Every ended
// song runs the same cycle in SongEnded: Clear wipes the status, the song's line goes out, the
// counts move on, and Draw writes the status afresh. Draw sorts the lengths by ended_ into done
// and left, and EstimateSecondsLeft turns them and the elapsed time into the time shown. drawn_
// ties Clear to Draw, so nothing is erased that was not drawn.
double Sum(const std::vector<double>& lengths, double unknownAs)
{
    double sum = 0;
    for (const double length : lengths)
        if (length >= 0) sum += length > 0 ? length : unknownAs;
    return sum;
}

}  // namespace

double EstimateSecondsLeft(double wallSeconds, const std::vector<double>& doneLengths,
                           const std::vector<double>& leftLengths)
{
    std::size_t known = 0;
    double knownSum = 0;
    for (const auto* lengths : {&doneLengths, &leftLengths})
        for (const double length : *lengths)
            if (length > 0) {
                ++known;
                knownSum += length;
            }
    // With no length known, every song counts alike.
    const double average = known != 0 ? knownSum / known : 1;
    const double done = Sum(doneLengths, average);
    // Example: 10 s of wall time, done {60}, left {0, 120}. The known lengths average 90, so 210
    // song seconds are left and 10 * 210 / 60 gives 35 s. The test keeps a batch with nothing done
    // yet from dividing by zero.
    return done > 0 ? wallSeconds * Sum(leftLengths, average) / done : 0;
}

BatchProgress::BatchProgress(std::vector<double> lengths, unsigned, bool show)
    : songs_(lengths.size()),
      lengths_(std::move(lengths)),
      ended_(songs_, false),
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

void BatchProgress::SongEnded(std::size_t song, const std::string& line, bool ok)
{
    if (song < ended_.size()) ended_[song] = true;
    // A song that failed says nothing of the speed: it is left out of the estimate.
    if (!ok && song < lengths_.size()) lengths_[song] = -1;
    Clear();
    std::FILE* stream = ok ? stdout : stderr;
    std::fputs((line + "\n").c_str(), stream);
    // Flushed before Draw writes to the unbuffered stderr; otherwise a buffered stdout line could
    // appear after the new status on a shared terminal.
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
    // Once the last song has ended the status stays cleared.
    if (!enabled_ || done_ == songs_) return;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    std::vector<double> doneLengths, leftLengths;
    for (std::size_t i = 0; i < songs_; ++i) (ended_[i] ? doneLengths : leftLengths).push_back(lengths_[i]);
    const double secondsLeft = EstimateSecondsLeft(wall, doneLengths, leftLengths);
    std::fprintf(stderr, "\r[%s]\x1b[K", Text(done_, failed_, songs_, secondsLeft).c_str());
    std::fflush(stderr);
    drawn_ = true;
}

}  // namespace velmidi::host
