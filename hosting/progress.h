#pragma once
// The progress line of a render: position of length and speed, redrawn in
// place on stderr, and only when stderr is a terminal, so redirected output
// stays clean.

#include <chrono>
#include <cstdint>
#include <string>

namespace velmidi::host {

class ProgressLine {
public:
    // lengthSeconds 0: length unknown, shown as position only.
    ProgressLine(std::string title, double lengthSeconds);
    ~ProgressLine();  // clears the line
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Redraws at most ten times a second.
    void Update(double positionSeconds, double renderedSeconds);
    void Clear();

private:
    std::string title_;
    double lengthSeconds_;
    bool enabled_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace velmidi::host
