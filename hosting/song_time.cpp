// Song times read and written.
#include "hosting/song_time.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

namespace velmidi::host {
namespace {

// Turns typed song times into seconds and seconds back into text. For reading, the text is split
// at its colons; the last field may hold a fraction, and the fields before it must be plain runs
// of one to nine digits. A field out of form gives no value instead of a partial one. The two
// directions share no state.
bool IsWhole(const std::string& part)
{
    if (part.empty() || part.size() > 9) return false;
    for (const char c : part)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Digits with at most one decimal point, no sign, no exponent.
std::optional<double> Decimal(const std::string& part)
{
    const auto dot = part.find('.');
    const std::string whole = part.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? "0" : part.substr(dot + 1);
    if (!IsWhole(whole) || (dot != std::string::npos && !IsWhole(fraction))) return std::nullopt;
    std::istringstream in(part);
    double value = 0;
    in >> value;
    return value;
}

}  // namespace

std::optional<double> ParseSongTime(const std::string& text)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, ':');) parts.push_back(part);
    // getline yields no empty field after a final colon, so "1:" would otherwise pass as one
    // second.
    if (text.empty() || text.back() == ':' || parts.empty() || parts.size() > 3) return std::nullopt;
    const auto seconds = Decimal(parts.back());
    if (!seconds) return std::nullopt;
    if (parts.size() == 1) return seconds;
    // Below the first field, seconds and minutes stay under 60 and take two digits.
    if (*seconds >= 60 || parts.back().substr(0, parts.back().find('.')).size() != 2) return std::nullopt;
    double total = *seconds;
    double unit = 60;
    // Runs from the field before the seconds back to the first, the unit growing by 60: "1:02:03"
    // adds 3, 2 * 60 and 1 * 3600 for 3723.
    for (std::size_t i = parts.size() - 1; i-- > 0;) {
        if (!IsWhole(parts[i])) return std::nullopt;
        const double value = std::stod(parts[i]);
        if (i > 0 && (value >= 60 || parts[i].size() != 2)) return std::nullopt;
        total += value * unit;
        unit *= 60;
    }
    return total;
}

std::string FormatSongTime(double seconds)
{
    if (!(seconds >= 0)) seconds = 0;
    // Rounded before it is split, so the carry reaches every field: 59.96 becomes 600 tenths and
    // shows as "1:00.0", not "0:60.0".
    const auto tenths = static_cast<long long>(std::llround(seconds * 10));
    const long long whole = tenths / 10;
    char text[48];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%lld", whole / 3600, whole / 60 % 60, whole % 60,
                      tenths % 10);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld.%lld", whole / 60, whole % 60, tenths % 10);
    return text;
}

}  // namespace velmidi::host
