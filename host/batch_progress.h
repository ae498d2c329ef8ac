#pragma once
// The overall line of a batch on a terminal: songs done of all, failed, and
// the time left, kept at the bottom of stderr below the per-song lines.
// Off when stderr is not a terminal, so logs hold the song lines alone.

#include <chrono>
#include <cstddef>
#include <string>

namespace velmidi::host {

// "1 song", "3 songs".
std::string SongCount(std::size_t songs);

class BatchProgress {
public:
    // show false (a quiet run): the song lines alone, as when not on a terminal.
    BatchProgress(std::size_t songs, unsigned jobs, bool show);
    ~BatchProgress();  // clears the line
    BatchProgress(const BatchProgress&) = delete;
    BatchProgress& operator=(const BatchProgress&) = delete;

    // Prints line (to stdout, or stderr for a failure) above the overall
    // line, then redraws it with the song counted. The caller serialises calls.
    void SongEnded(const std::string& line, bool ok);

    // "3 of 10 songs done, 1 failed, about 0:42 left"
    static std::string Text(std::size_t done, std::size_t failed, std::size_t songs, double secondsLeft);

private:
    void Clear();
    void Draw();

    std::size_t songs_;
    unsigned jobs_;
    std::size_t done_ = 0;
    std::size_t failed_ = 0;
    bool enabled_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point started_;
};

}  // namespace velmidi::host
