#pragma once
// The settings file: an INI text of [sections] holding key=value lines. It is
// parsed strictly (a damaged line is reported with its number, never guessed
// at) and written atomically, so a crash mid-write leaves the old file.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace velmidi::host {

struct IniSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;  // key, value; in file order
};

struct IniFile {
    std::vector<IniSection> sections;
};

// Parses INI text. Blank lines and lines starting ';' or '#' are skipped.
// Throws HostError(SettingsFailed) naming origin and the line of the first damage.
IniFile ParseIni(const std::string& text, const std::string& origin);
std::string FormatIni(const IniFile& file);
// Reads path; a missing file is an empty IniFile. Throws HostError when it
// exists but cannot be read or is damaged.
IniFile ReadIniFile(const std::filesystem::path& path);
// Writes to a temporary file beside path, flushes it and renames it over
// path, creating the folder if needed. Throws HostError(SettingsFailed).
void WriteIniFileAtomically(const std::filesystem::path& path, const IniFile& file);

}  // namespace velmidi::host
