// Parsing of the renderer's command line.

#include "synth/command_line.h"

#include <cstring>

namespace velmidi::synth {
namespace {

// Folds only ASCII A to Z, so the result does not depend on the locale; all other bytes must match
// exactly.
bool EqualNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    // The loop stops at the end of the shorter string, so the two are equal only if both ended:
    // "TimidiS4" does not match "TimidiS4.exe".
    return *a == *b;
}

// Returns a pointer into path, not a copy, so it lives only as long as path does. A path that ends
// in a separator gives an empty string.
const char* LastComponent(const char* path)
{
    const char* last = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\') last = p + 1;
    }
    return last;
}

// Takes decimal digits alone: a sign, a space, an empty text or zero fails, and out is written
// only on success.
bool ParseProcessId(const char* text, std::uint32_t* out)
{
    std::uint64_t value = 0;
    if (!*text) return false;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(*p - '0');
        // Checked after each digit, so value is at most 0xFFFFFFFF before the next multiplication
        // and the 64-bit sum cannot wrap, however long the text is. "4294967295" passes;
        // "4294967296" fails at its last digit.
        if (value > 0xFFFFFFFFu) return false;
    }
    if (value == 0) return false;
    *out = static_cast<std::uint32_t>(value);
    return true;
}

bool ValidLinkName(const std::string& name)
{
    if (name.empty() || name.size() > kMaxLinkNameBytes) return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

renderer::RendererKind KindFromProgramName(const char* argv0)
{
    if (argv0 && EqualNoCase(LastComponent(argv0), "TimidiS4.exe")) return renderer::RendererKind::TimidiS4;
    return renderer::RendererKind::TimidiCP;
}

const char* KindName(renderer::RendererKind kind)
{
    return kind == renderer::RendererKind::TimidiS4 ? "TimidiS4" : "TimidiCP";
}

std::string UsageText(const char* argv0)
{
    // LastComponent reads its argument at once, so a null or empty argv0 is replaced first.
    const std::string name = LastComponent(argv0 && *argv0 ? argv0 : "TimidiCP.exe");
    const bool s4 = KindFromProgramName(argv0) == renderer::RendererKind::TimidiS4;
    return "usage: " + name + (s4 ? " /c" : "") +
           " MIDI-FILE \"\" PLUGIN-PID LINK-NAME\n"
           "Renders MIDI-FILE for the velmidi plug-in whose process is PLUGIN-PID, through the\n"
           "events and shared memory named after LINK-NAME. The plug-in starts this program;\n"
           "it is not meant to be run by hand.\n"
           "Engine: FluidSynth with the SoundFont from VELMIDI_SOUNDFONT (several: one a line,\n"
           "each later one stacked on top), or from\n"
           "velmidi-renderer.ini beside this program (soundfont=PATH), or the default GM\n"
           "SoundFont; VELMIDI_ENGINE=tone or soundfont=none selects the built-in tone engine.\n";
}

ParseStatus ParseCommandLine(int argc, const char* const* argv, CommandLine* out, std::string* error)
{
    // Help and version count only as the sole argument, and are tested before the /c check so that
    // they work under either program name. Both return with out untouched.
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        return ParseStatus::Help;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return ParseStatus::Version;
    *out = CommandLine{};
    out->kind = KindFromProgramName(argc > 0 ? argv[0] : nullptr);
    int first = 1;
    if (out->kind == renderer::RendererKind::TimidiS4) {
        if (argc < 2 || std::strcmp(argv[1], "/c") != 0) {
            *error = "TimidiS4 expects /c as its first argument";
            return ParseStatus::Bad;
        }
        first = 2;
    }
    // The exact count makes the reads up to argv[first + 3] below valid: argc must be 5 for
    // TimidiCP and 6 for TimidiS4.
    if (argc - first != 4) {
        *error = "expected 4 arguments after the program name" + std::string(first == 2 ? " and /c" : "") +
                 ", got " + std::to_string(argc < first ? 0 : argc - first);
        return ParseStatus::Bad;
    }
    // Fields are filled as they are checked, so after Bad out may be partly set; use it only after
    // Run.
    out->midiPath = argv[first];
    if (out->midiPath.empty()) {
        *error = "the MIDI file path is empty";
        return ParseStatus::Bad;
    }
    // argv[first + 1] is the empty third argument; nothing is taken from it.
    if (!ParseProcessId(argv[first + 2], &out->pluginProcessId)) {
        *error =
            std::string("the plug-in process id '") + argv[first + 2] + "' is not a positive decimal number";
        return ParseStatus::Bad;
    }
    out->linkName = argv[first + 3];
    if (!ValidLinkName(out->linkName)) {
        *error = "the link name '" + out->linkName + "' must be 1 to 127 letters, digits, '_', '-' or '.'";
        return ParseStatus::Bad;
    }
    return ParseStatus::Run;
}

}  // namespace velmidi::synth
