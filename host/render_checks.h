#pragma once
// What a render refuses or fails on, each said as the user reads it: a span
// past the song's end, an output that is the song, an Open without a
// decoder, a render that stalled, ports whose streams did not play whole.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "host/render.h"
#include "hosting/plugin_reports.h"
#include "hosting/render_watch.h"
#include "hosting/song_facts.h"

namespace velmidi::host {

// Everything about the song that can only be refused once its length is
// known (0: it is not).
void CheckSpan(double lengthSeconds, const std::filesystem::path& song, const RenderOptions& options);
// Why Open gave no decoder, thrown as the HostError that says it.
[[noreturn]] void ExplainFailedOpen(Session& session, const std::filesystem::path& song,
                                    const std::vector<std::uint8_t>& bytes, const RenderOptions& options,
                                    bool formatsDisagree, const PluginReports& reports);
// Throws when the watch stopped the renderers, naming them.
void CheckStall(const RenderWatch& watch, Session& session, const std::filesystem::path& song,
                const RenderOptions& options, const PluginReports& reports);
// Everything that can be refused before the song is read.
void CheckOutput(const std::filesystem::path& song, const std::filesystem::path& output,
                 const RenderOptions& options);
// Streams that did not play whole, as the decoder's report tells them. A
// song of one stream fails with it; the ports of a split song fail, or with
// --allow-missing-ports are a warning. Returns how many ports played.
int CheckPorts(const DecoderOutcome& outcome, const std::filesystem::path& song, const RenderOptions& options,
               RenderResult& result);

}  // namespace velmidi::host
