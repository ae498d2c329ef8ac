// velmidi --version: this program, the plug-in it loads, the renderer it
// starts and the FluidSynth that renderer plays with.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "host/commands.h"
#include "host/renderer_version.h"
#include "hosting/private_file.h"
#include "hosting/text_utf.h"

namespace velmidi::host {
namespace {

// Prints the version lines of the program, the plug-in, the renderer and its synthesiser.
// RendererVersionLine runs the renderer through the shell with its output sent to a private file,
// and returns the first line of it. A HostError while finding or asking the renderer becomes a
// "none" line, so the lines before it still stand.
std::string ShellQuoted(const std::string& text)
{
    std::string quoted = "'";
    // A single quote cannot be escaped inside single quotes, so the quoting is closed, an escaped
    // quote added and the quoting reopened: it's becomes 'it'\''s'.
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

std::string RendererVersionLine(const std::filesystem::path& renderer)
{
    const PrivateFile answer = MakePrivateFile(PrivateFileKind::VersionAnswer, "", 0);
    const std::string command = ShellQuoted(renderer.string()) + " --version >" +
                                ShellQuoted(answer.Path().string()) + " 2>/dev/null";
    const int status = std::system(command.c_str());
    std::string line;
    std::ifstream in(answer.Path());
    std::getline(in, line);
    // A failed command counts as no answer, even if it printed something.
    return status == 0 ? line : std::string();
}

void PrintVersions(Session& session)
{
    std::printf("velmidi %s\n", VELMIDI_VERSION);
    const mox::ModuleInfo* info = nullptr;
    session.Module()->GetInfo(&info);
    if (info != nullptr)
        std::printf("plug-in: %s, version %u, revision %u (%s)\n", ToUtf8(info->displayName).c_str(),
                    info->version, info->revision, session.Plugin().Path().c_str());
    try {
        const std::filesystem::path renderer = session.CheckedRendererPath();
        std::string answer = RendererVersionLine(renderer);
        if (answer.empty()) answer = "(gave no version: it is not velmidi's renderer)";
        // "A 1, B 2" gives renderer "A 1" and synthesiser "B 2"; without a comma the whole text is
        // the renderer's and no synthesiser line is printed.
        const auto comma = answer.find(", ");
        std::printf("renderer: %s (%s)\n", answer.substr(0, comma).c_str(), renderer.c_str());
        if (comma != std::string::npos) std::printf("synthesiser: %s\n", answer.substr(comma + 2).c_str());
    } catch (const HostError& e) {
        std::printf("renderer: none (%s)\n", e.what());
    }
}

}  // namespace velmidi::host
