#pragma once
// The overall line of a batch on a terminal: songs done of all, failed, and
// the time left, kept at the bottom of stderr below the per-song lines.
// Off when stderr is not a terminal, so logs hold the song lines alone.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace velmidi::host {

// "1 song", "3 songs".
std::string SongCount(std::size_t songs);

// Seconds of wall time left, from the songs' lengths (seconds; 0 where one
// is not known, counted as the average of the known ones; negative: left
// out): the songs still to come go at the speed, in song seconds per wall
// second, of those done.
double EstimateSecondsLeft(double wallSeconds, const std::vector<double>& doneLengths,
                           const std::vector<double>& leftLengths);

class BatchProgress {
public:
    // lengths: each song's, in seconds (0: not known). show false (a quiet
    // run): the song lines alone, as when not on a terminal.
    BatchProgress(std::vector<double> lengths, unsigned jobs, bool show);
    ~BatchProgress();  // clears the line
    BatchProgress(const BatchProgress&) = delete;
    BatchProgress& operator=(const BatchProgress&) = delete;

    // Prints line (to stdout, or stderr for a failure) above the overall
    // line, then redraws it with the song counted. The caller serialises calls.
    void SongEnded(std::size_t song, const std::string& line, bool ok);

    // "3 of 10 songs done, 1 failed, about 0:42 left"
    static std::string Text(std::size_t done, std::size_t failed, std::size_t songs, double secondsLeft);

private:
    void Clear();
    void Draw();

    std::size_t songs_;
    std::vector<double> lengths_;
    std::vector<bool> ended_;
    std::size_t done_ = 0;
    std::size_t failed_ = 0;
    bool enabled_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point started_;
};

}  // namespace velmidi::host
