#pragma once
// The commands of velmidi other than render, each run on a Session; main.cpp
// parses the command line and calls them.

#include <filesystem>
#include <string>
#include <vector>

#include "host/session.h"
#include "hosting/exit_codes.h"

namespace velmidi::host {

void PrintInfo(Session& session);  // info
// inspect: each song in turn; returns the exit status (several songs with a
// failure among them: SomeSongsFailed).
int PrintInspections(Session& session, const std::vector<std::filesystem::path>& songs, bool json);
void ConfigList(Session& session);
void ConfigGet(Session& session, const std::string& key);
void ConfigSet(Session& session, const std::string& key, const std::string& value);
void ConfigReset();                                          // needs no plug-in
void ApplyAction(Session& session, const std::string& key);  // apply
void PrintVersions(Session& session);                        // --version

}  // namespace velmidi::host
