#pragma once
// Checks of option values whose messages say what is allowed in plain words
// ("a whole number from 1 to 256"), not in the limits of a C++ type.

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace velmidi::host {

CLI::Validator SongTimeCheck();  // seconds, m:ss or h:mm:ss
CLI::Validator WholeNumberCheck(unsigned long low, unsigned long high, const std::string& what);
CLI::Validator DecimalCheck(double low, double high, const std::string& what);
CLI::Validator OneOfCheck(std::vector<std::string> words);
CLI::Validator NonNegativeCheck();  // CLI11's own, unnamed in the help

}  // namespace velmidi::host
