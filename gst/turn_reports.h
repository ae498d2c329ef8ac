#pragma once
// What the element tells the bus of one turn of its task: the plug-in's
// lines as warnings, or an error with what the plug-in said before it.
#include <string>

#include "gst/element_state.h"
#include "hosting/exit_codes.h"
#include "hosting/plugin_reports.h"

namespace velmidi::gst {

// What the plug-in said during one turn of the task (why a renderer did not
// start or ended early): told with an error of that turn together with what
// it said before, or else each line as a warning, since a split song plays on
// without a port that failed.
struct TurnReports {
    host::PluginReports lines;  // collects on this thread while it lives
    bool told = false;

    std::string With(std::string text, const std::string& saidBefore)
    {
        std::string said = saidBefore;
        if (!lines.Lines().empty()) said += (said.empty() ? "" : "; ") + lines.Joined();
        if (!said.empty()) text += " The plug-in says: " + said;
        told = true;
        return text;
    }
};

// The turn's lines as warnings, unless an error of the turn told them.
void PostWarnings(VelmidiDec* self, TurnReports& reports);
// error as the element's error, of the GStreamer kind its exit code says.
void PostError(VelmidiDec* self, const host::HostError& error, TurnReports& reports);
// The watch stopped the renderers: the error names them.
void PostStall(VelmidiDec* self, TurnReports& reports);

}  // namespace velmidi::gst
