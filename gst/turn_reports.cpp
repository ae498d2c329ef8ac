// What the element tells the bus of one turn of its task.
#include "gst/turn_reports.h"

#include <cstdio>

#include "hosting/render_watch.h"
#include "hosting/song_time.h"

namespace velmidi::gst {

void PostWarnings(VelmidiDec* self, TurnReports& reports)
{
    if (reports.told) return;
    // How the song is played (ports folded onto port 0) is worth a warning, but
    // is no part of why it might fail later.
    for (const host::PluginReport& note : reports.lines.Notes())
        GST_ELEMENT_WARNING(self, STREAM, DECODE, ("%s", note.line.c_str()), (nullptr));
    std::string& said = self->state->said;
    for (const host::PluginReport& report : reports.lines.Lines()) {
        GST_ELEMENT_WARNING(self, STREAM, DECODE, ("%s", report.line.c_str()), (nullptr));
        said += (said.empty() ? "" : "; ") + report.line;
    }
}

void PostError(VelmidiDec* self, const host::HostError& error, TurnReports& reports)
{
    const std::string text = reports.With(error.what(), self->state->said);
    switch (error.Code()) {
        case host::ExitCode::NotMidi:
            GST_ELEMENT_ERROR(self, STREAM, WRONG_TYPE, ("%s", text.c_str()), (nullptr));
            break;
        case host::ExitCode::NoRenderer:
        case host::ExitCode::NoPlugin:
            GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND, ("%s", text.c_str()), (nullptr));
            break;
        case host::ExitCode::SettingsFailed:
            GST_ELEMENT_ERROR(self, RESOURCE, SETTINGS, ("%s", text.c_str()), (nullptr));
            break;
        case host::ExitCode::OutputFailed:
            GST_ELEMENT_ERROR(self, RESOURCE, WRITE, ("%s", text.c_str()), (nullptr));
            break;
        default:
            GST_ELEMENT_ERROR(self, STREAM, DECODE, ("%s", text.c_str()), (nullptr));
            break;
    }
}

// The watch stopped the renderers: the error names them, with the plug-in's
// own word on the one it waited for when it gave one.
void PostStall(VelmidiDec* self, TurnReports& reports)
{
    DecoderState& s = *self->state;
    const std::string which = host::StoppedRenderers(
        *s.watch, reports.lines,
        "the renderer " + (s.decoder != nullptr ? s.decoder->RendererPath() : std::string("of the song")));
    char timeout[32];
    std::snprintf(timeout, sizeof timeout, "%g", s.stallSeconds.load());
    const std::string text = "the song made no progress for " + std::string(timeout) + " s at song time " +
                             host::FormatSongTime(s.watch->StalledAtSeconds()) +
                             ", so its renderers were stopped (" + which +
                             "). The stall-timeout property sets how long to wait (0: for ever).";
    reports.told = true;
    GST_ELEMENT_ERROR(self, STREAM, DECODE, ("%s", text.c_str()), (nullptr));
}

}  // namespace velmidi::gst
