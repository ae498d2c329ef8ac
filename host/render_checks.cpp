// What a render refuses or fails on, each said as the user reads it.
#include "host/render_checks.h"

#include <cstdio>
#include <string>
#include <system_error>

#include "hosting/exit_codes.h"
#include "hosting/host_objects.h"
#include "hosting/song_time.h"

namespace velmidi::host {
namespace {

// What is wrong with one port's stream, as a line naming the port, or "".
std::string PortTrouble(int port, const PortOutcome& outcome, bool split)
{
    const std::string who = split ? "port " + std::to_string(port) + ": the renderer" : "the renderer";
    if (outcome.failure != mox::DiagnosticKind::None)
        return outcome.why.empty() ? who + " failed" : outcome.why;
    if (!outcome.played) return who + " did not start";
    if (!EndedEarly(outcome)) return "";
    return who + " ended its stream at song time " + FormatSongTime(outcome.streamEndMs / 1000.0) +
           ", before " + (split ? "the port's" : "the song's") + " last event at " +
           FormatSongTime(outcome.lastEventMs / 1000.0);
}

}  // namespace

// Everything about the song that can only be refused once its length is
// known (0: it is not).
void CheckSpan(double lengthSeconds, const std::filesystem::path& song, const RenderOptions& options)
{
    if (lengthSeconds > 0 && options.fromSeconds && *options.fromSeconds >= lengthSeconds)
        throw HostError(ExitCode::Usage, "--from " + FormatSongTime(*options.fromSeconds) +
                                             " lies at or past the end of " + song.string() + " (" +
                                             FormatSongTime(lengthSeconds) + ").");
}

// Why Open gave no decoder: a song that is no MIDI file or has nothing to
// play (as the module describes it), renderers that disagree, or a renderer
// that did not answer.
[[noreturn]] void ExplainFailedOpen(Session& session, const std::filesystem::path& song,
                                    const std::vector<std::uint8_t>& bytes, const RenderOptions& options,
                                    bool formatsDisagree, const PluginReports& reports)
{
    // A song that is no MIDI file (the description throws), has nothing to
    // play or a span past its end is told as such, whatever the renderers did.
    const std::optional<SongFacts> facts = DescribeSong(session.Plugin().Extension(), bytes, song.string());
    if (facts && HasNothingToPlay(*facts))
        throw HostError(ExitCode::NothingToPlay, NothingToPlayMessage(song));
    if (facts) CheckSpan(facts->endTimeMs / 1000.0, song, options);
    if (formatsDisagree || reports.Has(mox::DiagnosticKind::FormatsDisagree))
        throw HostError(
            ExitCode::RendererFailed,
            song.string() + ": " +
                (reports.Lines().empty() ? "the renderers of its ports disagree on the audio format"
                                         : reports.Joined()) +
                "; try --set MultiportMode=1 (one renderer for all ports).");
    // The one renderer of the song failed: another renderer may do better. A
    // port or folder problem says what to do itself.
    const bool rendererAlone = reports.LostPorts().empty() && !reports.Has(mox::DiagnosticKind::OpenFailed);
    if (!reports.Lines().empty())
        throw HostError(
            ExitCode::RendererFailed,
            "the plug-in could not open " + song.string() + ": " + reports.Joined() +
                (rendererAlone ? "; choose another with 'velmidi config set TimidiCPPath PATH'." : "."));
    throw HostError(ExitCode::RendererFailed,
                    "the plug-in could not open " + song.string() + ": the renderer " +
                        session.Store().Lookup(kRendererKey).first.value_or("") +
                        " did not start or did not answer (its own message, if it gave one, is above); "
                        "choose another with 'velmidi config set TimidiCPPath PATH'.");
}

// The watch stopped the renderers: name them, with the plug-in's own word
// on which one it was waiting for when there is one.
void CheckStall(const RenderWatch& watch, Session& session, const std::filesystem::path& song,
                const RenderOptions& options, const PluginReports& reports)
{
    if (!watch.Stalled()) return;
    const std::string which = StoppedRenderers(
        watch, reports, "the renderer " + session.Store().Lookup(kRendererKey).first.value_or(""));
    char timeout[32];
    std::snprintf(timeout, sizeof timeout, "%g", options.stallTimeoutSeconds);
    throw HostError(ExitCode::RendererFailed,
                    song.string() + ": the render made no progress for " + timeout + " s at song time " +
                        FormatSongTime(watch.StalledAtSeconds()) + ", so its renderers were stopped (" +
                        which +
                        "); nothing was written. --stall-timeout sets how long to wait (0: for ever).");
}

// Everything that can be refused before the song is read.
void CheckOutput(const std::filesystem::path& song, const std::filesystem::path& output,
                 const RenderOptions& options)
{
    std::error_code error;
    if (std::filesystem::equivalent(song, output, error))
        throw HostError(ExitCode::Usage,
                        "the output " + output.string() + " is the song itself; choose another name.");
    CheckOutputExtension(options.format, output);
}

// Streams that did not play whole, as the decoder's report tells them. A
// song of one stream fails with it; the ports of a split song fail, or with
// --allow-missing-ports are a warning. Returns how many ports played.
int CheckPorts(const DecoderOutcome& outcome, const std::filesystem::path& song, const RenderOptions& options,
               RenderResult& result)
{
    const SongFacts& facts = outcome.facts;
    const bool split = facts.path == mox::SongPath::Split;
    const int used = facts.census.usedPortCount;
    std::string lines;
    int lost = 0;
    for (int p = 0; p < kPortCount; ++p) {
        if (split ? !facts.census.slots[p].used : p != 0) continue;
        const std::string trouble = PortTrouble(p, outcome.ports[p], split);
        if (trouble.empty()) continue;
        if (!split)
            throw HostError(ExitCode::RendererFailed,
                            song.string() + ": " + trouble + "; nothing was written.");
        lines += "\n  " + trouble;
        ++lost;
    }
    if (lost == 0) return used;
    const std::string count = std::to_string(lost) + " of " + std::to_string(used) + " ports";
    if (!options.allowMissingPorts)
        throw HostError(
            ExitCode::RendererFailed,
            song.string() + ": " + count +
                " failed, so nothing was written (--allow-missing-ports writes the rest):" + lines);
    result.warnings.push_back(song.string() + ": " + count + " failed and are missing from " +
                              result.output.string() + ":" + lines);
    return used - lost;
}

}  // namespace velmidi::host
