// Reading the settings table through the module, and checking values against it.
#include "host/settings_table.h"

#include <algorithm>

#include "hosting/host_objects.h"
#include "hosting/text_utf.h"

namespace velmidi::host {
namespace {

// Keeps empty items, so that positions still line up between two lists: "0\t\t2" gives "0", "" and
// "2". Text without a tab gives one item, and empty text gives one empty item.
std::vector<std::string> SplitTabs(const std::string& text)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    for (std::size_t tab; (tab = text.find('\t', start)) != std::string::npos; start = tab + 1)
        items.push_back(text.substr(start, tab - start));
    items.push_back(text.substr(start));
    return items;
}

// Turns "\r\n" line ends into "\n" by dropping each carriage return; the parameter is a copy, so
// the caller's text is untouched.
std::string WithoutCarriageReturns(std::string text)
{
    std::erase(text, '\r');
    return text;
}

}  // namespace

// Exact case only; Session::Entry tries this before FindKeyAnyCase. The pointer reaches into
// entries, so it lasts only while the table lives and entries is not changed.
const SettingInfo* SettingsTable::Find(const std::string& key) const
{
    for (const auto& entry : entries)
        if (entry.key == key) return &entry;
    return nullptr;
}

std::string SettingsTable::KeyList() const
{
    std::string list;
    for (const auto& entry : entries) list += (list.empty() ? "" : ", ") + entry.key;
    return list;
}

// Copies what the module reports through the sink into UTF-8 strings, keeping the module's order
// of entries. Only the first section gives its name and description.
SettingsTable ReadSettingsTable(mox::IMoxDecoderModule* module)
{
    SettingSink sink;
    module->EnumSettings(&sink);
    SettingsTable table;
    if (!sink.sections.empty()) {
        table.sectionName = ToUtf8(sink.sections.front()->name);
        table.sectionDescription = WithoutCarriageReturns(ToUtf8(sink.sections.front()->description));
    }
    for (const mox::SettingEntry* raw : sink.entries) {
        SettingInfo entry;
        entry.type = raw->type;
        entry.section = ToUtf8(raw->section);
        entry.key = ToUtf8(raw->key);
        entry.label = ToUtf8(raw->label);
        if (raw->defaultValue != nullptr) entry.defaultValue = ToUtf8(raw->defaultValue);
        entry.fileFilter = ToUtf8(raw->param1);
        entry.description = WithoutCarriageReturns(ToUtf8(raw->description));
        if (raw->values != nullptr) {
            const auto values = SplitTabs(ToUtf8(raw->values));
            const auto labels = raw->valueLabels != nullptr ? SplitTabs(ToUtf8(raw->valueLabels))
                                                            : std::vector<std::string>{};
            // Values lead and labels follow by index: values "0\t1" with the single label "off"
            // give {"0", "off"} and {"1", ""}. Labels beyond the last value are dropped.
            for (std::size_t i = 0; i < values.size(); ++i)
                entry.choices.push_back({values[i], i < labels.size() ? labels[i] : std::string()});
        }
        table.entries.push_back(std::move(entry));
    }
    return table;
}

const char* TypeName(mox::SettingType type)
{
    switch (type) {
        case mox::SettingType::Bool:
            return "on/off";
        case mox::SettingType::Choice:
            return "choice";
        case mox::SettingType::Action:
            return "action";
        case mox::SettingType::FilePath:
            return "file path";
    }
    // Reached when the plug-in reports a type number outside the cases above.
    return "unknown";
}

// An empty result means the value is accepted; otherwise it is the reason to show the user.
// Session's constructor turns such a reason into a usage error.
std::string CheckSettingValue(const SettingInfo& entry, const std::string& value)
{
    // Tested before the type, so it holds for file paths as well.
    if (value.find_first_of("\r\n") != std::string::npos) return "a value must be one line";
    switch (entry.type) {
        case mox::SettingType::Bool:
            if (value == "0" || value == "1") return {};
            return entry.key + " is on/off: use 1 (on) or 0 (off)";
        case mox::SettingType::Choice: {
            std::string allowed;
            std::size_t width = 0;
            // The widest value must be known before the first line is built. With "-1" and "0" the
            // width is 2, so "0" gets 3 spaces and "-1" gets 2, and the labels line up.
            for (const auto& choice : entry.choices) width = std::max(width, choice.value.size());
            for (const auto& choice : entry.choices) {
                if (choice.value == value) return {};
                allowed +=
                    "\n  " + choice.value + std::string(width - choice.value.size() + 2, ' ') + choice.label;
            }
            return entry.key + " takes one of these values:" + allowed;
        }
        // Any single line passes, even an empty one; whether the file exists is not looked at
        // here.
        case mox::SettingType::FilePath:
            return {};
        case mox::SettingType::Action:
            return entry.key + " is an action, not a value: run it with 'velmidi apply " + entry.key + "'";
    }
    return entry.key + " has a type velmidi does not know";
}

}  // namespace velmidi::host
