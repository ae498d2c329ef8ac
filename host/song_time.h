#pragma once
// Song times as people write them, like sox's and ffmpeg's: seconds ("90",
// "90.5"), minutes and seconds ("1:30", "1:30.5") or hours too ("1:02:03").

#include <optional>
#include <string>

namespace velmidi::host {

// The time in seconds; none when text is not such a time.
std::optional<double> ParseSongTime(const std::string& text);
// What a time may look like, for messages.
inline constexpr char kSongTimeForms[] = "seconds (90 or 90.5), m:ss (1:30) or h:mm:ss (1:02:03)";

}  // namespace velmidi::host
