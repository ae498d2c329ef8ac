// Option checks with plain-word messages. None gives itself a name: CLI11
// shows a check's name after the option's type ("N:N"), which tells a reader
// nothing the type and the help text do not.
#include "host/option_checks.h"

#include <sstream>

#include "hosting/song_time.h"

namespace velmidi::host {

// Builds CLI11 validators whose function answers an empty string for a value it takes and the
// whole message for one it refuses. The lambdas copy their limits and words, because the validator
// is called while the command line is parsed, after the factory has returned.
CLI::Validator SongTimeCheck()
{
    return CLI::Validator(
        [](std::string& text) {
            return ParseSongTime(text)
                       ? std::string()
                       : "takes a song time in " + std::string(kSongTimeForms) + ", not \"" + text + "\"";
        },
        "");
}

CLI::Validator WholeNumberCheck(unsigned long low, unsigned long high, const std::string& what)
{
    return CLI::Validator(
        [low, high, what](std::string& text) {
            std::istringstream in(text);
            unsigned long value = 0;
            // Only digits pass, so "-1" is refused here instead of being wrapped round by the
            // unsigned read. Nine digits at most, up to 999999999, fit an unsigned long even where
            // it has 32 bits.
            if (!text.empty() && text.size() <= 9 &&
                text.find_first_not_of("0123456789") == std::string::npos && in >> value && value >= low &&
                value <= high)
                return std::string();
            return "takes a whole number of " + what + " from " + std::to_string(low) + " to " +
                   std::to_string(high) + ", not \"" + text + "\"";
        },
        "");
}

CLI::Validator DecimalCheck(double low, double high, const std::string& what)
{
    return CLI::Validator(
        [low, high, what](std::string& text) {
            std::istringstream in(text);
            double value = 0;
            // eof() holds only when the number ran to the end of the text: "1.5" passes, while
            // "1.5s" stops at the s and is refused.
            if (in >> value && in.eof() && value >= low && value <= high) return std::string();
            // A stream prints a limit of 0.5 as "0.5", where std::to_string would give "0.500000".
            std::ostringstream range;
            range << low << " to " << high;
            return "takes a number of " + what + " from " + range.str() + ", not \"" + text + "\"";
        },
        "");
}

CLI::Validator NonNegativeCheck()
{
    CLI::Validator check = CLI::NonNegativeNumber;
    check.description("");
    return check;
}

CLI::Validator OneOfCheck(std::vector<std::string> words)
{
    return CLI::Validator(
        [words](std::string& text) {
            for (const auto& word : words)
                if (text == word) return std::string();
            std::string list;
            // The last word gets " or ", the ones between get commas: a, b and c become "a, b or
            // c".
            for (std::size_t i = 0; i < words.size(); ++i)
                list += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
            return "takes " + list + ", not \"" + text + "\"";
        },
        "");
}

}  // namespace velmidi::host
