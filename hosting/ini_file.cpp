// Strict INI parsing and atomic writing of the settings file.
#include "hosting/ini_file.h"

#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "hosting/exit_codes.h"
#include "hosting/temporary_name.h"

namespace velmidi::host {
namespace {

// Turns settings text into sections of key and value pairs and back, and carries that text to and
// from disk. Reading goes from ReadIniFile through ParseIni, which stops at the first damaged line
// by way of Damaged; writing goes through FormatIni into a temporary file that then replaces the
// real one. Failures of either direction are thrown as HostError with SettingsFailed. No state is
// kept between calls.
std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

[[noreturn]] void Damaged(const std::string& origin, int lineNumber, const std::string& what)
{
    throw HostError(ExitCode::SettingsFailed,
                    origin + ":" + std::to_string(lineNumber) + ": " + what +
                        ". The settings file is damaged; fix or remove that line, or start afresh with "
                        "'velmidi config reset'.");
}

IniSection* FindSection(IniFile& file, const std::string& name)
{
    // The match is exact, including case. The pointer returned goes stale as soon as a section is
    // added to the file.
    for (auto& section : file.sections)
        if (section.name == name) return &section;
    return nullptr;
}

}  // namespace

IniFile ParseIni(const std::string& text, const std::string& origin)
{
    IniFile file;
    // Points into file.sections, whose growth can move the elements; the one place that adds a
    // section also sets this pointer anew.
    IniSection* current = nullptr;
    std::istringstream lines(text);
    std::string raw;
    for (int number = 1; std::getline(lines, raw); ++number) {
        const std::string line = Trim(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            // Fewer than three characters leaves no room for a name, so "[]" is refused. "[Main]"
            // has size 6, and the four characters from index 1 give "Main".
            if (line.back() != ']' || line.size() < 3)
                Damaged(origin, number, "a section header must read [Name]");
            const std::string name = Trim(line.substr(1, line.size() - 2));
            // A header that appears again continues the earlier section, so the check for repeated
            // keys also covers entries from its first part.
            current = FindSection(file, name);
            if (current == nullptr) current = &file.sections.emplace_back(IniSection{name, {}});
            continue;
        }
        // Only the first '=' splits the line: "A=b=c" gives key "A" and value "b=c". An empty
        // value is accepted, an empty key is not.
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            Damaged(origin, number, "expected Key=Value, found \"" + line + "\"");
        const std::string key = Trim(line.substr(0, equals));
        if (key.empty()) Damaged(origin, number, "a setting has no key before '='");
        if (current == nullptr) Damaged(origin, number, "setting \"" + key + "\" comes before any [section]");
        for (const auto& entry : current->entries)
            if (entry.first == key)
                Damaged(origin, number, "\"" + key + "\" is set twice in [" + current->name + "]");
        current->entries.emplace_back(key, Trim(line.substr(equals + 1)));
    }
    return file;
}

std::string FormatIni(const IniFile& file)
{
    // The leading ';' makes ParseIni skip this line when the file is read back. Comments from a
    // parsed file are not stored in IniFile, so they do not return here.
    std::string text = "; velmidi settings, written by 'velmidi config'.\n";
    for (const auto& section : file.sections) {
        text += "\n[" + section.name + "]\n";
        for (const auto& [key, value] : section.entries) text += key + "=" + value + "\n";
    }
    return text;
}

IniFile ReadIniFile(const std::filesystem::path& path)
{
    std::error_code error;
    // Only a definite "not there" counts as an empty file. If the check itself fails, the code
    // goes on to the open below.
    if (!std::filesystem::exists(path, error) && !error) return {};
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    // The state of in is tested, not that of text: inserting an empty buffer sets failbit on text,
    // yet an empty file is valid and parses to no sections.
    if (!in || in.bad())
        throw HostError(ExitCode::SettingsFailed,
                        "cannot read the settings file " + path.string() + "; check its permissions.");
    return ParseIni(text.str(), path.string());
}

void WriteIniFileAtomically(const std::filesystem::path& path, const IniFile& file)
{
    std::error_code error;
    // The error is not examined here, because a folder that could not be made shows up when the
    // temporary file is opened.
    std::filesystem::create_directories(path.parent_path(), error);
    RemoveDeadWritersFiles(path);
    std::random_device random;
    // The temporary file shares the target's folder, which keeps the rename within one directory.
    const auto temporary = path.parent_path() / HiddenTemporaryName(path, random());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << FormatIni(file);
        // Buffered output may reach the disk only now, so the stream is tested after the flush.
        // The enclosing block closes the file before the rename.
        out.flush();
        if (!out) {
            out.close();
            std::filesystem::remove(temporary, error);
            throw HostError(ExitCode::SettingsFailed, "cannot write the settings file " + path.string() +
                                                          "; check that its folder is writable.");
        }
    }
    std::filesystem::rename(temporary, path, error);
    if (error) {
        // A second error code keeps the clean-up from overwriting the rename's error, which the
        // message below still needs.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw HostError(ExitCode::SettingsFailed,
                        "cannot replace the settings file " + path.string() + ": " + error.message() + ".");
    }
}

}  // namespace velmidi::host
