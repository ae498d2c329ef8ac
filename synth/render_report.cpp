// The renderer's report to the host.
#include "synth/render_report.h"
#include "synth/stderr_lines.h"

#include <cstdio>
#include <fstream>

namespace velmidi::synth {

// Sends what the renderer has to tell to the report file when one is configured, and the missing
// instruments as one summary line to stderr otherwise. ReportMissingInstruments gathers its lines
// into one string first, so AppendReport opens the file and writes only once for the whole list.
void AppendReport(const std::string& path, const std::string& text)
{
    if (path.empty()) return;
    // Appending: the renderers of a split song share the file.
    std::ofstream out(path, std::ios::app | std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string MissingInstrumentsLine(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " instrument" : " instruments") +
           " missing from the SoundFont, played with bank 0 instead";
}

void ReportMissingInstruments(const RendererConfig& config, const std::string& programName,
                              const std::vector<std::pair<int, int>>& missing)
{
    if (missing.empty()) return;
    if (!config.reportPath.empty()) {
        std::string lines;
        for (const auto& [bank, program] : missing)
            lines += "missing " + std::to_string(bank) + " " + std::to_string(program) + "\n";
        AppendReport(config.reportPath, lines);
        return;
    }
    // Quiet silences only this stderr line; a configured report file has already received its
    // lines above.
    if (config.log != LogLevel::Quiet) TellLine(programName, MissingInstrumentsLine(missing.size()));
}

}  // namespace velmidi::synth
