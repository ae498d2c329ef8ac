#pragma once
// English glosses of the plug-in's own texts (its settings table speaks
// Japanese), shown by velmidi info beside the texts themselves. They are
// keyed by setting; a table that changes its texts still shows its own.

#include <string>
#include <utility>
#include <vector>

namespace velmidi::host {

struct SettingGloss {
    const char* key;
    const char* label;
    const char* description;
    std::vector<std::pair<const char*, const char*>> choices;  // value, gloss of its label
};

const char* SectionGloss();                             // of section General's description
const SettingGloss* FindGloss(const std::string& key);  // null for a key without one

}  // namespace velmidi::host
