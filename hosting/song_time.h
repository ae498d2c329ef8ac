#pragma once
// Song times as text, both ways: read as people write them, like sox's and
// ffmpeg's: seconds ("90", "90.5"), minutes and seconds ("1:30", "1:30.5") or
// hours too ("1:02:03"); and written as every message and status line shows
// them ("3:07.4", "1:02:03.0"), which reads back as the same time to a tenth.

#include <optional>
#include <string>

namespace velmidi::host {

// The time in seconds; none when text is not such a time.
std::optional<double> ParseSongTime(const std::string& text);
// Seconds to tenths: m:ss.t, or h:mm:ss.t from an hour; a negative or NaN time shows as 0.
std::string FormatSongTime(double seconds);
// What a time may look like, for messages.
inline constexpr char kSongTimeForms[] = "seconds (90 or 90.5), m:ss (1:30) or h:mm:ss (1:02:03)";

}  // namespace velmidi::host
