// Case-insensitive keys and the nearest-key suggestion.
#include "host/setting_keys.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace velmidi::host {
namespace {

std::string Lower(const std::string& text)
{
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Levenshtein distance: insertions, deletions and substitutions cost one each.
std::size_t EditDistance(const std::string& a, const std::string& b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

const SettingInfo* FindKeyAnyCase(const SettingsTable& table, const std::string& key)
{
    const std::string wanted = Lower(key);
    for (const auto& entry : table.entries)
        if (Lower(entry.key) == wanted) return &entry;
    return nullptr;
}

std::string NearestKey(const SettingsTable& table, const std::string& key)
{
    const std::string typed = Lower(key);
    std::string best;
    std::size_t bestDistance = 0;
    for (const auto& entry : table.entries) {
        const std::string candidate = Lower(entry.key);
        std::size_t distance = EditDistance(typed, candidate);
        // A key typed in part ("sample" for SampleRate) is near too.
        if (typed.size() >= 4 && candidate.find(typed) != std::string::npos) distance = 1;
        if (best.empty() || distance < bestDistance) {
            best = entry.key;
            bestDistance = distance;
        }
    }
    // A third of the key wrong is still a typo; more is another word.
    return bestDistance <= std::max<std::size_t>(2, best.size() / 3) ? best : std::string();
}

}  // namespace velmidi::host
