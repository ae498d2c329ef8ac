#pragma once
// The commands of velmidi other than render, each run on a Session; main.cpp
// parses the command line and calls them.

#include <filesystem>
#include <string>

#include "host/session.h"
#include "hosting/exit_codes.h"

namespace velmidi::host {

void PrintInfo(Session& session);                                                      // info
void PrintInspection(Session& session, const std::filesystem::path& song, bool json);  // inspect
void ConfigList(Session& session);
void ConfigGet(Session& session, const std::string& key);
void ConfigSet(Session& session, const std::string& key, const std::string& value);
void ConfigReset();                                          // needs no plug-in
void ApplyAction(Session& session, const std::string& key);  // apply
void PrintVersions(Session& session);                        // --version

}  // namespace velmidi::host
