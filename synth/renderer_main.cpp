// TimidiCP.exe / TimidiS4.exe: renders one MIDI file for the velmidi plug-in
// through the renderer protocol. The program's entry (entry_posix.cpp or
// entry_win32.cpp) hands its arguments over in UTF-8.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "synth/command_line.h"
#include "synth/engine_factory.h"
#include "synth/exit_codes.h"
#include "synth/fluid_engine.h"
#include "synth/protocol_server.h"
#include "synth/render_report.h"
#include "synth/renderer_config.h"
#include "synth/renderer_main.h"
#include "synth/song_player.h"
#include "synth/stderr_lines.h"
#include "synth/voice_summary.h"

namespace velmidi::synth {

int RendererMain(int argc, char** argv)
{
    const char* argv0 = argc > 0 ? argv[0] : nullptr;
    CommandLine commandLine;
    std::string error;
    switch (ParseCommandLine(argc, argv, &commandLine, &error)) {
        case ParseStatus::Help:
            std::fputs(UsageText(argv0).c_str(), stdout);
            return kExitOk;
        case ParseStatus::Version:
            // One line, read by velmidi --version.
            std::printf("%s %s (the velmidi renderer), %s\n", KindName(KindFromProgramName(argv0)),
                        VELMIDI_VERSION,
                        FluidVersion().empty() ? "built without FluidSynth"
                                               : ("FluidSynth " + FluidVersion()).c_str());
            return kExitOk;
        case ParseStatus::Bad:
            std::fprintf(stderr, "%s: %s\n%s", KindName(commandLine.kind), error.c_str(),
                         UsageText(argv0).c_str());
            return kExitUsage;
        case ParseStatus::Run:
            break;
    }
    const std::string name = KindName(commandLine.kind);

    std::vector<std::string> warnings;
    const RendererConfig config = ReadRendererConfig(argv0, &warnings);
    SetSongName(config.songName);
    for (const std::string& w : warnings) TellLine(name, w);
    // A value that cannot be played with ends the program before its first
    // answer, so the plug-in's launch fails at once.
    if (!config.refusals.empty()) {
        for (const std::string& r : config.refusals) {
            if (config.reportPath.empty()) TellLine(name, r);
            AppendReport(config.reportPath, "failed " + r + "\n");
        }
        return kExitUsage;
    }

    // A song that cannot be read ends the program before its first answer, so
    // the plug-in's launch fails at once instead of waiting.
    SongPlayer player(commandLine.kind);
    const std::u8string midiPath(commandLine.midiPath.begin(), commandLine.midiPath.end());
    if (!player.LoadFile(std::filesystem::path(midiPath), &error)) {
        TellLine(name, error);
        return kExitSong;
    }

    ProtocolServer server(commandLine, player, MakeEngineFactory(config, name));
    int code = server.Open(&error);
    if (code == kExitOk) code = server.Serve(&error);
    if (code != kExitOk) TellLine(name, error);
    const std::string voices = VoiceLossSummary(server.VoicesLost(), server.Polyphony());
    if (!voices.empty()) TellLine(name, voices);
    ReportMissingInstruments(config, name, MissingFluidInstruments());
    return code;
}

}  // namespace velmidi::synth
