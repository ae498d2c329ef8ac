// velmidi info: the module description and the settings table, shown as a
// media player would show them, with the values in force.
#include <cstdio>
#include <sstream>

#include "host/commands.h"
#include "host/setting_glosses.h"
#include "hosting/text_utf.h"

namespace velmidi::host {
namespace {

// Prints the plug-in's module description and then a block for each setting, all to stdout.
// PrintInfo leads: it asks the module for its description, then walks the session's settings table
// in order and hands each entry to PrintEntry. That joins three sources by the entry's key: the
// table's own label and description, the gloss kept by velmidi, and the value the store finds. The
// other functions build strings: Indented keeps a text's line breaks, while Wrapped fills its
// lines anew.
std::string Indented(const std::string& text, const std::string& indent)
{
    std::istringstream lines(text);
    std::string out;
    for (std::string line; std::getline(lines, line);) out += indent + line + "\n";
    return out;
}

// The usual GUID layout: 36 characters and the terminator, which fit in the 40 bytes.
std::string GuidText(const mox::MoxGuid& g)
{
    char text[40];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.data1, g.data2,
                  g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6],
                  g.data4[7]);
    return text;
}

const char* SourceNote(ValueSource source)
{
    switch (source) {
        case ValueSource::Override:
            return " (set for this run)";
        case ValueSource::Stored:
            return " (stored)";
        case ValueSource::Fallback:
            return " (not stored: the renderer that came with velmidi)";
        case ValueSource::None:
            break;
    }
    return "";
}

// Words wrapped at width, each line after indent.
std::string Wrapped(const std::string& text, const std::string& indent, std::size_t width = 76)
{
    std::istringstream words(text);
    std::string out, line;
    // Reading by words drops the text's own line breaks and repeated spaces.
    for (std::string word; words >> word;) {
        // With an indent of 6 and 60 characters on the line, a word of 9 makes 76 and still fits,
        // while one of 10 starts a new line. The test for an empty line lets a word longer than
        // the width stand alone, unbroken, without a blank line before it.
        if (!line.empty() && indent.size() + line.size() + 1 + word.size() > width) {
            out += indent + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return line.empty() ? out : out + indent + line + "\n";
}

// Null when the setting has no gloss or its gloss does not list the value; PrintEntry then adds
// nothing after the label.
const char* ChoiceGloss(const SettingGloss* gloss, const std::string& value)
{
    if (gloss != nullptr)
        for (const auto& [choice, text] : gloss->choices)
            if (value == choice) return text;
    return nullptr;
}

void PrintEntry(Session& session, const SettingInfo& entry)
{
    const SettingGloss* gloss = FindGloss(entry.key);
    // The joined string is a temporary that lives until printf returns, so its c_str() holds for
    // the call.
    std::printf("\n  %s: %s%s  [%s]\n", entry.key.c_str(), entry.label.c_str(),
                gloss != nullptr ? (" (" + std::string(gloss->label) + ")").c_str() : "",
                TypeName(entry.type));
    // An action is run, not stored, so it has no value or default to show.
    if (entry.type != mox::SettingType::Action) {
        const auto [value, source] = session.Store().Lookup(entry.key);
        // The suffix belongs to the fallback alone, as + binds before ?: does. With no value found
        // and a default of 1 this gives "1 (default)".
        const std::string shown = value ? *value : entry.defaultValue.value_or("") + " (default)";
        std::printf("    value:   %s%s\n", shown.empty() ? "(none)" : shown.c_str(), SourceNote(source));
        std::printf("    default: %s\n", entry.defaultValue ? entry.defaultValue->c_str() : "(none)");
    }
    if (!entry.fileFilter.empty()) {
        // A tab parts the filter's name from its pattern. Without one, substr(0, npos) takes the
        // whole text as the name.
        const auto tab = entry.fileFilter.find('\t');
        std::printf("    files:   %s (%s)\n", entry.fileFilter.substr(0, tab).c_str(),
                    tab == std::string::npos ? "" : entry.fileFilter.substr(tab + 1).c_str());
    }
    for (const auto& choice : entry.choices) {
        const char* text = ChoiceGloss(gloss, choice.value);
        std::printf("    %8s  %s%s\n", choice.value.c_str(), choice.label.c_str(),
                    text != nullptr ? ("  (" + std::string(text) + ")").c_str() : "");
    }
    // The bar marks the plug-in's description and the colon below marks the gloss, so a reader can
    // tell whose words they are.
    std::fputs(Indented(entry.description, "    | ").c_str(), stdout);
    if (gloss != nullptr) std::fputs(Wrapped(gloss->description, "    : ").c_str(), stdout);
}

}  // namespace

void PrintInfo(Session& session)
{
    // Starts as null so that a GetInfo which fills in nothing is noticed before the pointer is
    // used.
    const mox::ModuleInfo* info = nullptr;
    session.Module()->GetInfo(&info);
    if (info == nullptr) return;
    std::printf("%s\n", ToUtf8(info->displayName).c_str());
    std::fputs(Indented(ToUtf8(info->notice), "  ").c_str(), stdout);
    std::printf("  files: %s   module {%s}   version %u, revision %u\n", ToUtf8(info->extensions).c_str(),
                GuidText(info->moduleGuid).c_str(), info->version, info->revision);
    std::printf("  plug-in: %s\n  settings file: %s\n", session.Plugin().Path().c_str(),
                session.Store().Path().c_str());
    const SettingsTable& table = session.Table();
    std::printf("\nSettings, section %s\n", table.sectionName.c_str());
    std::fputs(Indented(table.sectionDescription, "  ").c_str(), stdout);
    std::printf("  (%s)\n", SectionGloss());
    for (const auto& entry : table.entries) PrintEntry(session, entry);
}

}  // namespace velmidi::host
